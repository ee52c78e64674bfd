// support library anchor
