/*
 * Runs number labels from the value in their own text toward a target, one step a frame. Every
 * change of target goes through CountToward, which replaces the running routine, so currentValue_
 * has one writer at a time. Awake finds the label before Start parses it, and the parsed number
 * seeds both the value on show and the target. A reward label then fetches its result from the
 * Gamemanager statics or the bank and counts there.
 */
#include "garage/counters.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/bank.h"
#include "core/engine.h"
#include "level/gamemanager.h"
#include "platform/widgets/audio.h"
#include "platform/widgets/ui.h"
#include "scene/registry.h"
#include "scene/validate.h"

namespace ds {

namespace {

/// The label's number; a label that does not hold one counts from 0 (logged).
float ParseLabel(const Text* label, const Component& owner) {
    if (!label) {
        Log::Warn("{} on '{}': no Text on its object; counting from 0", owner.TypeName(),
                  owner.gameObject().Path());
        return 0;
    }
    const std::string& s = label->text();
    // std::from_chars skips no blanks and takes no plus sign, so both are stepped over by hand: "
    // +12" gives 12.
    const char* b = s.data();
    const char* e = b + s.size();
    while (b < e && (*b == ' ' || *b == '\t')) ++b;
    if (b < e && *b == '+') ++b;
    float v = 0;
    auto [end, ec] = std::from_chars(b, e, v);
    // A number too large for float fails through ec, and "inf" or "nan" parse but fail isfinite.
    // Text after the number is accepted, so "120 pts" gives 120.
    if (ec != std::errc() || b == e || !std::isfinite(v)) {
        Log::Warn("{} on '{}': label text '{}' is not a number; counting from 0", owner.TypeName(),
                  owner.gameObject().Path(), s);
        return 0;
    }
    return v;
}

/// `v` truncated toward zero, as the label shows it; held inside int's range.
std::string Truncated(float v) {
    // Casting a float outside int's range is undefined, and INT_MAX itself rounds up to 2^31 as a
    // float, so the limit is the float just below. 3e9 shows as 2147483520, and -3.7 as -3.
    constexpr float kMax = 2147483520.0f;  // the largest float below 2^31
    const float t = std::trunc(v);
    const float held = t > kMax ? kMax : t < -kMax ? -kMax : t;
    return std::to_string(static_cast<int>(held));
}

}  // namespace

// ---- ScoreCounter -------------------------------------------------------------------------------

void ScoreCounter::Awake() {
    numberText_ = gameObject().GetComponent<Text>();
}

void ScoreCounter::Start() {
    currentValue_ = targetValue_ = ParseLabel(numberText_.get(), *this);
}

void ScoreCounter::Validate(ValidationContext& ctx) const {
    ctx.RequireComponent(ctx.self(), "Text", "a score counter");
    ctx.RequireComponent(ctx.self(), "AudioSource", "a score counter");
}

bool ScoreCounter::counting() const {
    return engine().scheduler().IsAlive(C2T_);
}

// Adds to the target, not to the value on show, so calls made during a count add up: target 10
// with two calls of 5 heads for 20. A missing AudioSource costs only the sound.
void ScoreCounter::AddValue(float value) {
    targetValue_ += value;
    if (auto* src = gameObject().GetComponent<AudioSource>())
        src->PlayOneShot(sound);
    else
        Log::Warn("{} on '{}': no AudioSource to play its sound", TypeName(), gameObject().Path());
    CountToward(targetValue_);
}

void ScoreCounter::CountToward(float target) {
    // Two live routines would pull currentValue_ toward different targets, so the old one stops
    // first.
    StopRoutine(C2T_);
    C2T_ = StartRoutine(kCountTo, &ScoreCounter::CountTo, target);
}

// The rate is fixed on entry: from 0 to 100 with countDuration 1 it is 100 a second, so a 0.02 s
// frame moves 2. If the value is already at the target, the loop never runs and the label keeps
// its text.
Routine ScoreCounter::CountTo(float target) {
    const float rate = countDuration > 0 ? std::fabs(target - currentValue_) / countDuration : 0;
    while (currentValue_ != target) {
        // The remaining distance is taken afresh each frame. Once it is no more than a step, the
        // value is set to the target exactly; otherwise it could step past and the inequality
        // might never end the loop.
        const float left = target - currentValue_;
        const float step = rate * static_cast<float>(engine().deltaTime());
        // A count of no duration (or a non-finite step) lands at once.
        if (countDuration <= 0 || !std::isfinite(step) || std::fabs(left) <= step)
            currentValue_ = target;
        else
            currentValue_ += left >= 0 ? step : -step;
        if (Text* label = numberText_.get()) label->SetText(Truncated(currentValue_));
        co_await NextFrame();
    }
}

// NumberCountingAnimation lists these fields itself, so a field added here must be added there
// too.
void ScoreCounter::CounterFields(FieldVisitor& v) {
    Field(v, "countDuration", countDuration);
    Field(v, "valueNumber", valueNumber);
    Field(v, "sound", sound);
}

// ---- NumberCountingAnimation --------------------------------------------------------------------

void NumberCountingAnimation::Start() {
    // The label must be parsed first, because the reward step's AddValue builds on targetValue_.
    ScoreCounter::Start();
    Invoke(&NumberCountingAnimation::LevelRewardScore, 1);
}

void NumberCountingAnimation::SetTarget(float target) {
    targetValue_ = target;
    CountToward(target);
}

// AddValue supplies the sound and a short count. For a known kind, SetTarget then replaces that
// count within the same call, so valueNumber does not add to the final number.
void NumberCountingAnimation::LevelRewardScore() {
    AddValue(valueNumber);
    float result = 0;
    switch (scoreType) {
        case ScoreType::BreakRule:
            result = static_cast<float>(Gamemanager::BrakeScore);
            break;
        case ScoreType::followRule:
            result = static_cast<float>(Gamemanager::Score);
            break;
        case ScoreType::levelReward:
            result = kLevelReward;
            break;
        case ScoreType::totalScore: {
            // Summed as long long so that the addition cannot overflow int. Score 40 with
            // BrakeScore -15 banks 40 - 15 + 100 = 125, and the label counts to what BankPoints
            // returns.
            const long long level =
                static_cast<long long>(Gamemanager::Score) + Gamemanager::BrakeScore + kLevelReward;
            result = static_cast<float>(BankPoints(engine().prefs(), level));
            break;
        }
        default:
            return;  // an unknown kind keeps the small count of AddValue
    }
    SetTarget(result);
}

void NumberCountingAnimation::Fields(FieldVisitor& v) {
    // The enum passes through an int that is written back after the visit, so a visitor may read
    // or change it. The cast is unchecked; an unknown number ends in LevelRewardScore's default
    // case.
    int kind = static_cast<int>(scoreType);
    Field(v, "scoreType", kind);
    scoreType = static_cast<ScoreType>(kind);
    Field(v, "countDuration", countDuration);
    Field(v, "targetNumber", targetNumber);
    Field(v, "valueNumber", valueNumber);
    Field(v, "sound", sound);
}

void NumberCountingAnimation::Operations(OperationTable& t) {
    t.Add(kLevelRewardScore, &NumberCountingAnimation::LevelRewardScore);
    t.Add("AddValue", &ScoreCounter::AddValue);
    t.Add("SetTarget", &NumberCountingAnimation::SetTarget);
}

// ---- Reward -------------------------------------------------------------------------------------

void Reward::Awake() {
    count.Claim(this);
    // The base step is still needed: without it numberText_ stays unset and the count starts from
    // 0.
    ScoreCounter::Awake();
}

void Reward::Fields(FieldVisitor& v) {
    int kind = static_cast<int>(scoreType);
    Field(v, "scoreType", kind);
    scoreType = static_cast<ScoreTypes>(kind);
    CounterFields(v);
}

void Reward::Operations(OperationTable& t) {
    t.Add("AddValue", &ScoreCounter::AddValue);
}

void RegisterCounterComponents(ComponentRegistry& r) {
    r.Add<NumberCountingAnimation>();
    r.Add<Reward>();
}

}  // namespace ds
