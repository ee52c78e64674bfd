/*
 * Turns number text into a tree and reduces the tree to a linear form. Parser works by recursive
 * descent: Sum calls Product, Product calls Unary and Unary calls Primary, so precedence follows
 * from the depth of the calls, and a null pointer carries a failure back up. Substitute then puts
 * arguments in place of $N, and Linear::Of folds the result from the leaves up or says why it is
 * not linear. Nodes are handed out as const, which is what lets trees share them.
 */
#include "apps/gemwake/bulletml/Expression.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace bulletml {

namespace {

ExprPtr Make(Expr::Kind k, ExprPtr a = nullptr, ExprPtr b = nullptr, double v = 0, int index = 0) {
    auto e = std::make_shared<Expr>();
    e->kind = k;
    e->a = std::move(a);
    e->b = std::move(b);
    e->value = v;
    e->index = index;
    return e;
}

struct Parser {
    const std::string& s;
    size_t i = 0;
    // The caller's own counter, held by reference, so numbering runs on through expressions parsed
    // with the same one.
    int& nextDraw;
    std::string error;

    void Skip() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    bool Eat(char c) {
        Skip();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // Only the first message is kept: it comes from the innermost rule that failed.
    ExprPtr Fail(const std::string& what) {
        if (error.empty()) error = what;
        return nullptr;
    }

    // Folding into `l` makes the operators group from the left: "8 - 3 - 2" becomes (8 - 3) - 2 =
    // 3. A failed operand makes `l` null, which ends the loop.
    ExprPtr Sum() {
        ExprPtr l = Product();
        while (l) {
            if (Eat('+'))
                l = Join(Expr::Kind::Add, l, Product());
            else if (Eat('-'))
                l = Join(Expr::Kind::Sub, l, Product());
            else
                break;
        }
        return l;
    }
    ExprPtr Product() {
        ExprPtr l = Unary();
        while (l) {
            if (Eat('*'))
                l = Join(Expr::Kind::Mul, l, Unary());
            else if (Eat('/'))
                l = Join(Expr::Kind::Div, l, Unary());
            else if (Eat('%'))
                l = Join(Expr::Kind::Mod, l, Unary());
            else
                break;
        }
        return l;
    }
    // The callers' loops guarantee that `l` is set, so only the right side can be missing.
    static ExprPtr Join(Expr::Kind k, ExprPtr l, ExprPtr r) {
        return r ? Make(k, std::move(l), std::move(r)) : nullptr;
    }
    // A sign binds tighter than * and may follow an operator, so "2 * -3" parses; "--2" nests two
    // Negate nodes.
    ExprPtr Unary() {
        if (Eat('-')) {
            ExprPtr e = Unary();
            return e ? Make(Expr::Kind::Negate, e) : nullptr;
        }
        if (Eat('+')) return Unary();
        return Primary();
    }
    ExprPtr Primary() {
        Skip();
        if (i >= s.size()) return Fail("the expression ends where a value should be");
        if (Eat('(')) {
            ExprPtr e = Sum();
            if (!e) return nullptr;
            if (!Eat(')')) return Fail("a bracket is not closed");
            return e;
        }
        if (s[i] == '$') {
            ++i;
            size_t start = i;
            while (i < s.size() && std::isalnum(static_cast<unsigned char>(s[i]))) ++i;
            std::string name = s.substr(start, i - start);
            // Two written $rand never share a number: with the counter at 0, "$rand - $rand" holds
            // draws 0 and 1.
            if (name == "rand") return Make(Expr::Kind::Rand, nullptr, nullptr, 0, nextDraw++);
            if (name == "rank") return Make(Expr::Kind::Rank);
            if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(c); })) {
                int n = std::atoi(name.c_str());
                if (n < 1) return Fail("$" + name + " is no parameter (they count from $1)");
                return Make(Expr::Kind::Param, nullptr, nullptr, 0, n);
            }
            return Fail("unknown variable $" + name);
        }
        if (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.') {
            // The first character is a digit or a point here, so strtod never sees a sign or a
            // word such as "inf". It reads exponents too: "1.5e2" gives 150, and `i` moves past
            // just what it took.
            const char* begin = s.c_str() + i;
            char* end = nullptr;
            double v = std::strtod(begin, &end);
            if (end == begin) return Fail("not a number");
            i += static_cast<size_t>(end - begin);
            return Make(Expr::Kind::Number, nullptr, nullptr, v);
        }
        return Fail(std::string("unexpected '") + s[i] + "'");
    }
};

}  // namespace

std::optional<ExprPtr> Expr::Parse(const std::string& text, int& nextDraw, std::string& error) {
    Parser p{text, 0, nextDraw, {}};
    ExprPtr e = p.Sum();
    p.Skip();
    // A complete expression may still leave text behind: "2 3" parses as 2, and the leftover 3 is
    // then reported.
    if (e && p.i < text.size()) {
        p.Fail(std::string("unexpected '") + text[p.i] + "'");
        e = nullptr;
    }
    if (!e) {
        error = p.error.empty() ? "not an expression" : p.error;
        return std::nullopt;
    }
    return e;
}

ExprPtr Expr::Number(double v) { return Make(Kind::Number, nullptr, nullptr, v); }

// `missing` must be 0 on entry, since only a zero is overwritten; the walk goes left to right and
// carries on after a gap. An inserted argument is not walked again, so a $N inside it stays as it
// is.
ExprPtr Expr::Substitute(const ExprPtr& e, const std::vector<ExprPtr>& params, int& missing) {
    if (!e) return e;
    if (e->kind == Kind::Param) {
        if (e->index >= 1 && static_cast<size_t>(e->index) <= params.size() && params[e->index - 1])
            return params[e->index - 1];
        if (missing == 0) missing = e->index;
        return e;
    }
    if (!e->a) return e;
    ExprPtr a = Substitute(e->a, params, missing);
    ExprPtr b = e->b ? Substitute(e->b, params, missing) : nullptr;
    // A subtree without replacements is returned itself, not copied.
    if (a == e->a && b == e->b) return e;
    return Make(e->kind, a, b, e->value, e->index);
}

// A number can appear twice in `out`, as when an argument holding a $rand was put in at two
// places.
void Expr::Draws(const ExprPtr& e, std::vector<int>& out) {
    if (!e) return;
    if (e->kind == Kind::Rand) out.push_back(e->index);
    Draws(e->a, out);
    Draws(e->b, out);
}

// Rank and draw each run over 0..1 on their own, so each term adds either nothing or its full
// coefficient: base 2, rank -1, spread 3 gives 1 at least and 5 at most.
double Linear::Min() const { return base + std::min(0.0, rank) + std::min(0.0, spread); }
double Linear::Max() const { return base + std::max(0.0, rank) + std::max(0.0, spread); }

Linear Linear::Scaled(double k) const {
    Linear l{base * k, rank * k, spread * k, draw};
    // Scaling by 0 removes the spread, and the draw number must go with it, or two equal constants
    // would compare as different.
    if (l.spread == 0) l.draw = -1;
    return l;
}

Linear Linear::Plus(const Linear& o) const {
    Linear l{base + o.base, rank + o.rank, spread + o.spread, draw >= 0 ? draw : o.draw};
    // The same draw can cancel out: spread 1 plus spread -1 leaves a constant with no draw.
    if (l.spread == 0) l.draw = -1;
    return l;
}

// `e` must not be null. `why` is written only on the paths that give up, by the innermost node
// that cannot be folded.
std::optional<Linear> Linear::Of(const ExprPtr& e, std::string& why) {
    using K = Expr::Kind;
    switch (e->kind) {
        case K::Number:
            return Linear{e->value, 0, 0, -1};
        case K::Rank:
            return Linear{0, 1, 0, -1};
        case K::Rand:
            return Linear{0, 0, 1, e->index};
        case K::Param:
            why = "$" + std::to_string(e->index) + " is not passed";
            return std::nullopt;
        case K::Negate: {
            auto a = Of(e->a, why);
            return a ? std::optional<Linear>(a->Scaled(-1)) : std::nullopt;
        }
        default:
            break;
    }
    auto a = Of(e->a, why);
    if (!a) return std::nullopt;
    auto b = Of(e->b, why);
    if (!b) return std::nullopt;
    switch (e->kind) {
        case K::Add:
        case K::Sub: {
            Linear r = e->kind == K::Add ? *b : b->Scaled(-1);
            // Terms of the same draw move together, so their coefficients simply add up; only
            // different draws are refused.
            if (a->Random() && r.Random() && a->draw != r.draw) {
                why = "two random draws in one value (their sum is not uniform)";
                return std::nullopt;
            }
            return a->Plus(r);
        }
        case K::Mul:
            // One constant side is enough to stay linear: 2 * (1 + 3 * $rank) becomes base 2, rank
            // 6.
            if (a->Constant()) return b->Scaled(a->base);
            if (b->Constant()) return a->Scaled(b->base);
            why = (a->Random() || b->Random()) && (a->rank != 0 || b->rank != 0) ? "rank times a random draw"
                  : (a->Random() && b->Random())                                 ? "a random draw times a random draw"
                                                                                 : "rank times rank";
            why += " (not linear)";
            return std::nullopt;
        case K::Div:
            if (!b->Constant()) {
                why = "division by a value that varies (not linear)";
                return std::nullopt;
            }
            if (b->base == 0) {
                why = "division by zero";
                return std::nullopt;
            }
            return a->Scaled(1.0 / b->base);
        case K::Mod:
            if (!a->Constant() || !b->Constant()) {
                why = "remainder of a value that varies (not linear)";
                return std::nullopt;
            }
            if (b->base == 0) {
                why = "remainder by zero";
                return std::nullopt;
            }
            // fmod works on fractions and keeps the sign of the left side: 5.5 % 2 is 1.5 and -7 %
            // 3 is -1.
            return Linear{std::fmod(a->base, b->base), 0, 0, -1};
        default:
            why = "not an expression";
            return std::nullopt;
    }
}

}  // namespace bulletml
