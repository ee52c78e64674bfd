/*
 * Steps a BulletML script one frame at a time over a list of bare movers and records where each
 * bullet goes. RunReference puts the enemy in slot 0, gives it the first runner, and then on each
 * frame moves the bullets, runs the scripts and samples the result. While a script runs, the
 * library calls back into Runner, which reads and writes its own mover in World by index. A fired
 * bullet adds a mover and a track, and one with a script of its own adds a runner too.
 */
#include "apps/bulletml-crosscheck/Reference.h"

#include <bulletml/bulletmlparser.h>
#include <bulletml/bulletmlparser-tinyxml.h>
#include <bulletml/bulletmlrunner.h>
#include <bulletml/bulletmlrunnerimpl.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace crosscheck {

namespace {

const double kPi = 3.14159265358979323846;

// Headings are in degrees, 0 up the screen and 90 to the right. ax and ay are added to the
// position as they stand on each frame, so they act as a second velocity beside dir and speed.
struct Mover {
    double x = 0, y = 0, dir = 0, speed = 0, ax = 0, ay = 0;
    bool alive = true;
    size_t track = 0;
};

struct World;

// One runner class for the enemy and its bullets: a bullet is a mover, the enemy a mover that
// never moves.
class Runner : public BulletMLRunner {
public:
    Runner(BulletMLParser* p, World& w, size_t mover) : BulletMLRunner(p), w_(w), m_(mover) {}
    Runner(BulletMLState* s, World& w, size_t mover) : BulletMLRunner(s), w_(w), m_(mover) {}

    double getBulletDirection() override;
    double getAimDirection() override;
    double getBulletSpeed() override;
    double getDefaultSpeed() override { return 1; }
    double getRank() override;
    void createSimpleBullet(double direction, double speed) override;
    void createBullet(BulletMLState* state, double direction, double speed) override;
    int getTurn() override;
    void doVanish() override;
    void doChangeDirection(double d) override;
    void doChangeSpeed(double s) override;
    void doAccelX(double v) override;
    void doAccelY(double v) override;
    double getBulletSpeedX() override;
    double getBulletSpeedY() override;
    double getRand() override;

    // BulletMLRunner::isEnd looks at its first top action only; the others may still run.
    bool AllEnded() const {
        for (BulletMLRunnerImpl* i : impl_)
            if (!i->isEnd()) return false;
        return true;
    }

private:
    World& w_;
    // An index and not a pointer, since firing a bullet grows World::movers and may move its
    // elements.
    size_t m_;
};

struct World {
    explicit World(const ReferenceSetup& s) : setup(s) {}
    const ReferenceSetup& setup;
    int turn = 0;
    std::vector<Mover> movers;  // 0 is the enemy
    std::vector<std::unique_ptr<Runner>> runners;
    // Runs parallel to runners: entry i is the mover that runner i steers, so both must be
    // appended together.
    std::vector<size_t> runnerMover;
    std::vector<Track> tracks;

    // Starts a bullet at its firer's position. The enemy has no track, so mover 1 owns track 0,
    // mover 2 track 1 and so on. References into movers or tracks do not survive this call.
    size_t Spawn(size_t from, double dir, double speed) {
        Mover m;
        m.x = movers[from].x;
        m.y = movers[from].y;
        m.dir = dir;
        m.speed = speed;
        m.track = tracks.size();
        Track t;
        t.born = turn;
        tracks.push_back(t);
        movers.push_back(m);
        return movers.size() - 1;
    }
};

double Runner::getBulletDirection() { return w_.movers[m_].dir; }
double Runner::getAimDirection() {
    const Mover& m = w_.movers[m_];
    // The arguments are arranged so that 0 is up and angles grow clockwise: from (0, 0), a target
    // at (0, 10) gives atan2(0, -10), which is 180, straight down.
    return std::atan2(w_.setup.targetX - m.x, m.y - w_.setup.targetY) * 180 / kPi;
}
double Runner::getBulletSpeed() { return w_.movers[m_].speed; }
double Runner::getRank() { return w_.setup.rank; }
void Runner::createSimpleBullet(double direction, double speed) { w_.Spawn(m_, direction, speed); }
void Runner::createBullet(BulletMLState* state, double direction, double speed) {
    size_t m = w_.Spawn(m_, direction, speed);
    w_.runners.push_back(std::unique_ptr<Runner>(new Runner(state, w_, m)));
    w_.runnerMover.push_back(m);
}
int Runner::getTurn() { return w_.turn; }
void Runner::doVanish() {
    Mover& m = w_.movers[m_];
    // Only the first vanish sets the frame. The enemy is left out because its track index of 0
    // belongs to the first bullet.
    if (m.alive && m_ != 0) w_.tracks[m.track].died = w_.turn;
    m.alive = false;
}
void Runner::doChangeDirection(double d) { w_.movers[m_].dir = d; }
void Runner::doChangeSpeed(double s) { w_.movers[m_].speed = s; }
void Runner::doAccelX(double v) { w_.movers[m_].ax = v; }
void Runner::doAccelY(double v) { w_.movers[m_].ay = v; }
double Runner::getBulletSpeedX() { return w_.movers[m_].ax; }
double Runner::getBulletSpeedY() { return w_.movers[m_].ay; }
double Runner::getRand() { return w_.setup.draw; }

}  // namespace

std::vector<Track> RunReference(const std::string& path, const ReferenceSetup& setup, std::string& error) {
    World w{setup};
    Mover enemy;
    enemy.dir = setup.enemyDirection;
    w.movers.push_back(enemy);
    std::unique_ptr<BulletMLParserTinyXML> parser;
    try {
        parser.reset(new BulletMLParserTinyXML(path.c_str()));
        parser->build();
    } catch (const std::exception& e) {
        error = e.what();
        return {};
    }
    w.runners.push_back(std::unique_ptr<Runner>(new Runner(parser.get(), w, 0)));
    w.runnerMover.push_back(0);
    for (w.turn = 0; w.turn < setup.frames; ++w.turn) {
        // Movement first, then the scripts: a bullet fired this frame first moves in the next.
        for (size_t i = 1; i < w.movers.size(); ++i) {
            Mover& m = w.movers[i];
            if (!m.alive) continue;
            double r = m.dir * kPi / 180;
            m.x += std::sin(r) * m.speed + m.ax;
            m.y += -std::cos(r) * m.speed + m.ay;
        }
        // The size is read again on each pass, so the script of a bullet fired in this loop
        // already runs in the same frame.
        for (size_t i = 0; i < w.runners.size(); ++i) {
            if (!w.movers[w.runnerMover[i]].alive) continue;
            if (!w.runners[i]->AllEnded()) w.runners[i]->run();
        }
        // Sampling comes after the scripts, so a bullet that vanishes in this frame gets no entry
        // for it, and one fired and gone in the same frame keeps an empty path.
        for (size_t i = 1; i < w.movers.size(); ++i) {
            const Mover& m = w.movers[i];
            if (!m.alive) continue;
            Track& t = w.tracks[m.track];
            t.x.push_back(m.x);
            t.y.push_back(m.y);
            t.speed.push_back(m.speed);
        }
    }
    return w.tracks;
}

}  // namespace crosscheck
