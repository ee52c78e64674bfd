#pragma once
// BulletML's number expressions: numbers, $rand (a fresh uniform draw in [0, 1] wherever it is
// written), $rank (0..1, the difficulty) and $1, $2... (the parameters of the reference that
// runs the routine), with + - * / % and brackets.
//
// Our patterns hold ranged values: a base, an optional uniform range and an amount per unit of
// rank. So an expression converts only when, once the parameters are put in, it is linear: a +
// b * rank + c * draw, with at most one random draw and no product of rank and draw.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bulletml {

struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;

struct Expr {
    enum class Kind { Number, Rand, Rank, Param, Negate, Add, Sub, Mul, Div, Mod };
    Kind kind = Kind::Number;
    double value = 0;  // Number
    int index = 0;     // Param: 1 for $1; Rand: which draw (each written $rand is its own)
    ExprPtr a, b;

    // Parses `text`; nullopt and `error` set when it is not an expression. Each $rand gets a
    // draw number from `nextDraw`, which it advances.
    static std::optional<ExprPtr> Parse(const std::string& text, int& nextDraw, std::string& error);
    // The expression with $N replaced by params[N-1]; `missing` is set to the first N for which
    // there is none.
    static ExprPtr Substitute(const ExprPtr& e, const std::vector<ExprPtr>& params, int& missing);
    static ExprPtr Number(double v);
    // The draws `e` contains.
    static void Draws(const ExprPtr& e, std::vector<int>& out);
};

// a + rank * rank-coefficient + draw * spread, where draw is uniform in [0, 1].
struct Linear {
    double base = 0;
    double rank = 0;
    double spread = 0;
    int draw = -1;  // which draw spread belongs to; -1 when there is none

    bool Constant() const { return rank == 0 && spread == 0; }
    bool Random() const { return spread != 0; }
    // The value at a rank and a draw.
    double At(double r, double u) const { return base + rank * r + spread * u; }
    // Least and greatest value over rank 0..1 and every draw.
    double Min() const;
    double Max() const;
    Linear Scaled(double k) const;
    Linear Plus(const Linear& o) const;  // both sides must not hold different draws
    bool operator==(const Linear& o) const = default;

    // `e` as a linear form, or nullopt with the reason in `why`.
    static std::optional<Linear> Of(const ExprPtr& e, std::string& why);
};

}  // namespace bulletml
