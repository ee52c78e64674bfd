#pragma once
// What a scripted bullet hits. A bullet touching an object tagged "Player" tells the first
// BulletTarget component there, then goes back to its pool whatever the target made of it. The
// dragged character takes it as a hit of the death type "Bullet"; another kind of player (a test
// character that only counts contacts) takes it its own way. Found with GetComponent<BulletTarget>,
// so bullets and players know each other by this type alone.
class BulletTarget {
public:
    virtual ~BulletTarget() = default;
    virtual void HitByBullet() = 0;
};
