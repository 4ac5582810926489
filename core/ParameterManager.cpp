/*
 * Holds the parameter table and carries a write of an exposed parameter from a normalised value to
 * the processor. setNormalised clamps the value, drops changes too small to matter, stores the
 * rest, hands the mapped value to the notifier through deliver and, for a linked parameter,
 * spreads it over the group through propagate. Exposed parameters take the indices from 0 to
 * numExposed - 1 and closed ones follow, so exposed, any and holderOf check the index before a
 * record is touched. allocateRecords has to run before the setters, which ignore an index outside
 * the table. Closed states live in holders, each with its own lock.
 */
#include "core/ParameterManager.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>

namespace
{
// Smallest normalised change that counts, used alike for writes, for propagation to linked
// parameters and for the comparison with the stored value.
constexpr float kChangeThreshold = 1.0e-6f;

// Zeroing the whole field and copying at most size - 1 bytes keeps the text terminated. A 16-byte
// name field thus holds up to 15 bytes of UTF-8.
void copyCut (char* dest, std::size_t size, const juce::String& text)
{
    std::memset (dest, 0, size);
    const char* utf8 = text.toRawUTF8();
    std::size_t n = std::strlen (utf8);
    if (n > size - 1)
        n = size - 1;
    std::memcpy (dest, utf8, n);
}

float clampNormalised (float v) noexcept
{
    // Written as a negation because comparisons with NaN are false: a plain v < 0 test would let
    // NaN through to the stored value.
    if (! (v >= 0.0f)) // negative or NaN
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

/** Whole number of x truncated toward zero, without undefined conversions. */
juce::String truncatedText (float x)
{
    if (! std::isfinite (x))
        return "0";
    const double t = std::trunc ((double) x);
    // Converting a double outside the range of long long is undefined, so the value is held just
    // inside it (2^63 is about 9.22e18). Ordinary values are only truncated: -2.7 gives "-2".
    constexpr double limit = 9.0e18;
    const auto whole = (long long) (t > limit ? limit : (t < -limit ? -limit : t));
    return juce::String (whole);
}

bool isDeliveredCurve (int curve) noexcept
{
    // Relies on the order of ParameterCurve: values 1 to 7 pass, while the null curve and the two
    // described curves are never delivered to the notifier.
    return curve >= kCurveLinear && curve <= kCurveLogarithm;
}
} // namespace

//==============================================================================
juce::String formatFloat (double x, int decimals)
{
    if (! std::isfinite (x))
        return std::isnan (x) ? "nan" : (x > 0 ? "inf" : "-inf");

    const double scale = std::pow (10.0, (double) decimals);
    const double y = x * scale;
    // Rounds ties away from zero before the text is made. With one decimal, 1.25 scales to 12.5,
    // becomes 13 and then 1.3, and -1.25 becomes -1.3; to_chars alone would write the exact tie
    // 1.25 as "1.2".
    double rounded = y >= 0.0 ? std::floor (y + 0.5) : std::ceil (y - 0.5);
    // When scaling overflows, or the scale itself is zero or infinite, x stays as it was instead
    // of turning into infinity or NaN.
    if (std::isfinite (rounded) && scale != 0.0 && std::isfinite (scale))
        x = rounded / scale;
    if (x == 0.0)
        x = 0.0; // no negative zero

    // A negative count of decimals rounds to tens, hundreds...; the text then has none.
    const int places = juce::jlimit (0, 100, decimals);
    // The largest double has 309 digits before the point and max_exponent10 is 308, so the extra 8
    // leave room for that digit, the sign and the point.
    std::vector<char> buffer ((std::size_t) (std::numeric_limits<double>::max_exponent10 + places + 8));
    const auto result = std::to_chars (buffer.data(), buffer.data() + buffer.size(), x,
                                       std::chars_format::fixed, places);
    if (result.ec != std::errc())
        return {};
    return juce::String (buffer.data(), (size_t) (result.ptr - buffer.data()));
}

int enumItem (float normalised, float max) noexcept
{
    // Divides 0..1 into count + 1 equal parts. With max 3 there are four items: 0.5 gives 4 x 0.5
    // = 2, and 1.0 gives 4, which the last line cuts back to 3. A max below 1, or NaN, leaves only
    // item 0.
    int count = 0;
    if (max >= 1.0f)
        count = max >= 1.0e6f ? 1000000 : (int) max;
    const float n = clampNormalised (normalised);
    int item = (int) ((float) (count + 1) * n);
    return item > count ? count : item;
}

float mapThroughCurve (int curve, float n, float min, float max) noexcept
{
    // Over a range of 0 to 100, n = 0.5 gives 50 on the linear curve and 25 on the squared one.
    // The logarithm and described curves are mapped linearly here, and the enum curve ignores min
    // and returns the item number.
    switch (curve)
    {
        case kCurveLinear:
        case kCurveLogarithm:
        case kCurveDescribedInt:
        case kCurveDescribedFloat: return min + (max - min) * n;
        case kCurveSquared:        return min + (max - min) * (n * n);
        case kCurveSquareRoot:     return min + (max - min) * std::pow (n, 0.5f);
        case kCurveCubed:          return min + (max - min) * (n * n * n);
        case kCurveCubeRoot:       return min + (max - min) * std::pow (n, 0.33333334f);
        case kCurveEnum:           return (float) enumItem (n, max);
        default:                   return 0.0f;
    }
}

//==============================================================================
ClosedParameterHolder::ClosedParameterHolder (int index, ClosedParameterFactory f)
    : parameterIndex (index), factory (f)
{
    // Three separate objects, so assigning to the current state never alters the default or the
    // stored one. The factory may return null, which is why the users of these pointers test them.
    defaultState.reset (factory (index));
    storedState.reset (factory (index));
    currentState.reset (factory (index));
    for (auto* s : { defaultState.get(), storedState.get(), currentState.get() })
        if (s != nullptr)
            s->resetToDefault();
}

//==============================================================================
ParameterManager::ParameterManager() = default;
ParameterManager::~ParameterManager() = default;

bool ParameterManager::allocateRecords (int exposedCount, int closedCount)
{
    // The table and its counts are dropped together, so after a failure every index is out of
    // range and lookups return null. Pointers to earlier records and holders become invalid.
    records.reset();
    numExposed = numClosed = numTotal = 0;
    if (exposedCount < 0 || closedCount < 0)
        return false;

    // The nothrow form reports a lack of memory as null, which becomes the false result, instead
    // of throwing.
    records.reset (new (std::nothrow) ParameterRecord[(std::size_t) (exposedCount + closedCount)]);
    if (records == nullptr)
        return false;

    numExposed = exposedCount;
    numClosed = closedCount;
    numTotal = exposedCount + closedCount;
    return true;
}

ParameterRecord* ParameterManager::exposed (int index) const noexcept
{
    // Null for an index outside the exposed range; the getters turn that into a neutral value and
    // the setters into no action.
    return (index >= 0 && index < numExposed) ? &records[(std::size_t) index] : nullptr;
}

ParameterRecord* ParameterManager::any (int index) const noexcept
{
    return (index >= 0 && index < numTotal) ? &records[(std::size_t) index] : nullptr;
}

ClosedParameterHolder* ParameterManager::holderOf (int index) const noexcept
{
    // Also catches negative indices. A closed parameter still yields null until createClosedHolder
    // has given its record a holder.
    if (index < numExposed)
        return nullptr;
    auto* r = any (index);
    return r != nullptr ? r->holder.get() : nullptr;
}

void ParameterManager::setName (int index, const juce::String& name)
{
    if (auto* r = any (index))
        copyCut (r->name, sizeof (r->name), name);
}

void ParameterManager::setAlternativeName (int index, const juce::String& name)
{
    if (auto* r = any (index))
        copyCut (r->alternativeName, sizeof (r->alternativeName), name);
}

void ParameterManager::setProcessMapping (int index, int curve, float min, float max)
{
    if (auto* r = exposed (index))
    {
        r->processCurve = curve;
        r->processMin = min;
        r->processMax = max;
    }
}

void ParameterManager::setDisplayMapping (int index, int curve, float min, float max, int decimals,
                                          const juce::String& units)
{
    if (auto* r = exposed (index))
    {
        r->displayCurve = curve;
        r->displayMin = min;
        r->displayMax = max;
        r->decimals = decimals;
        copyCut (r->units, sizeof (r->units), units);
    }
}

void ParameterManager::setDefaultValue (int index, float normalised)
{
    // Stored as given, without clamping, and neither the current nor the stored value moves with
    // it.
    if (auto* r = exposed (index))
        r->defaultValue = normalised;
}

void ParameterManager::setDefaultItem (int index, int item)
{
    // Needs the process mapping first, since it divides by processMax. Item 2 with a processMax of
    // 4 gives 0.5, which enumItem turns back into 5 x 0.5 = 2.5, hence item 2. A processMax of 0
    // would divide by zero, so the default is then 0.
    if (auto* r = exposed (index))
        r->defaultValue = r->processMax != 0.0f ? clampNormalised ((float) item / r->processMax) : 0.0f;
}

void ParameterManager::setMeta (int index)
{
    if (auto* r = any (index))
        r->meta = true;
}

void ParameterManager::setViewFlag (int index)
{
    if (auto* r = any (index))
        r->viewFlag = true;
}

void ParameterManager::setNearestWhole (int index)
{
    if (auto* r = exposed (index))
        r->nearestWhole = true;
}

int ParameterManager::addLinkGroup (bool propagateOnLink, const std::vector<int32_t>& members)
{
    // The index stays valid because groups are only appended. Declaring a group does not link its
    // members yet; linkGroup does that. A parameter placed in several groups remembers the last
    // one.
    const int group = (int) linkGroups.size();
    linkGroups.push_back ({ propagateOnLink, members });
    for (auto m : members)
        if (auto* r = exposed (m))
            r->linkGroup = group;
    return group;
}

void ParameterManager::addParameterKey (int index, int key1, int key2)
{
    // Declaring the same key pair again replaces the earlier index.
    parameterKeys[{ key1, key2 }] = index;
}

ClosedParameterHolder* ParameterManager::createClosedHolder (int index, ClosedParameterFactory factory)
{
    // Depends on numExposed, so the table has to be allocated before this call.
    if (index < numExposed || factory == nullptr)
        return nullptr;
    auto* r = any (index);
    if (r == nullptr)
        return nullptr;
    // The record owns the holder and the caller only borrows it. A second call for the same index
    // destroys the first holder along with its states.
    r->holder = std::make_unique<ClosedParameterHolder> (index, factory);
    return r->holder.get();
}

bool ParameterManager::isValidName (const juce::String& name)
{
    // Fifteen characters plus the terminator fill the 16-byte name field, and as the loop below
    // admits only single-byte characters, copyCut never shortens a valid name.
    if (name.isEmpty() || name.length() >= 16)
        return false;
    for (auto c : name)
        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

//==============================================================================
juce::String ParameterManager::getName (int index) const
{
    auto* r = any (index);
    return r != nullptr ? juce::String::fromUTF8 (r->name) : juce::String();
}

juce::String ParameterManager::getAlternativeName (int index) const
{
    auto* r = any (index);
    return r != nullptr ? juce::String::fromUTF8 (r->alternativeName) : juce::String();
}

juce::String ParameterManager::getUnits (int index) const
{
    auto* r = exposed (index);
    return r != nullptr ? juce::String::fromUTF8 (r->units) : juce::String();
}

juce::String ParameterManager::getCurveName (int index) const
{
    // Indexed by the ParameterCurve value, so the order must match that enum and the bound of 9
    // above the lookup must grow with it.
    static const char* const names[] = { "null", "linear", "squared", "squareroot", "cubed",
                                         "cuberoot", "enum", "logarithm", "described", "described" };
    auto* r = exposed (index);
    if (r == nullptr || r->displayCurve < 0 || r->displayCurve > 9)
        return {};
    return names[r->displayCurve];
}

float ParameterManager::getNormalised (int index) const noexcept
{
    auto* r = exposed (index);
    return r != nullptr ? r->value.load (std::memory_order_relaxed) : 0.0f;
}

float ParameterManager::getDefaultValue (int index) const noexcept
{
    auto* r = exposed (index);
    return r != nullptr ? r->defaultValue : 0.0f;
}

float ParameterManager::getStoredValue (int index) const noexcept
{
    auto* r = exposed (index);
    return r != nullptr ? r->storedValue.load (std::memory_order_relaxed) : 0.0f;
}

float ParameterManager::getDisplayValue (int index) const noexcept
{
    auto* r = exposed (index);
    return r != nullptr ? mapThroughCurve (r->displayCurve, r->value.load (std::memory_order_relaxed),
                                           r->displayMin, r->displayMax)
                        : 0.0f;
}

float ParameterManager::getDefaultDisplayValue (int index) const noexcept
{
    auto* r = exposed (index);
    return r != nullptr ? mapThroughCurve (r->displayCurve, r->defaultValue, r->displayMin, r->displayMax) : 0.0f;
}

float ParameterManager::getDisplayMin (int index) const noexcept
{
    auto* r = exposed (index);
    return r != nullptr ? r->displayMin : 0.0f;
}

float ParameterManager::getDisplayMax (int index) const noexcept
{
    auto* r = exposed (index);
    return r != nullptr ? r->displayMax : 0.0f;
}

int ParameterManager::getProcessCurve (int index) const noexcept
{
    auto* r = exposed (index);
    return r != nullptr ? r->processCurve : kCurveNull;
}

int ParameterManager::getDisplayCurve (int index) const noexcept
{
    auto* r = exposed (index);
    return r != nullptr ? r->displayCurve : kCurveNull;
}

int ParameterManager::getNumSteps (int index) const noexcept
{
    auto* r = exposed (index);
    if (r == nullptr || r->displayCurve != kCurveEnum)
        return 0;
    // A display range of 0 to 3 gives 4 steps. A negative or NaN span counts as one step, and the
    // cap of 1000000 is the one enumItem uses.
    const float span = r->displayMax - r->displayMin;
    if (! (span >= 0.0f))
        return 1;
    return (span >= 1.0e6f ? 1000000 : (int) span) + 1;
}

bool ParameterManager::isMeta (int index) const noexcept
{
    auto* r = any (index);
    return r != nullptr && r->meta;
}

bool ParameterManager::getViewFlag (int index) const noexcept
{
    auto* r = any (index);
    return r != nullptr && r->viewFlag;
}

bool ParameterManager::isLinked (int index) const noexcept
{
    auto* r = exposed (index);
    return r != nullptr && r->linked.load (std::memory_order_relaxed);
}

bool ParameterManager::isValueUnset (int index) const noexcept
{
    auto* r = any (index);
    // The acquire load pairs with the release store made after a value is written, so a thread
    // that sees the flag set also sees that value.
    return r != nullptr && ! r->valueSet.load (std::memory_order_acquire);
}

bool ParameterManager::isAtStoredValue (int index, float normalised) const noexcept
{
    auto* r = exposed (index);
    // An index that is not exposed gives false, the same answer as a value that differs from the
    // stored one.
    return r != nullptr && std::abs (normalised - r->storedValue.load (std::memory_order_relaxed)) < kChangeThreshold;
}

juce::String ParameterManager::getValueText (int index) const
{
    return getValueTextFor (index, getNormalised (index));
}

juce::String ParameterManager::getValueTextFor (int index, float normalised) const
{
    auto* r = exposed (index);
    if (r == nullptr)
        return {};

    // Clamped here because callers may pass a value that never went through setNormalised.
    const float n = clampNormalised (normalised);
    const float x = mapThroughCurve (r->displayCurve, n, r->displayMin, r->displayMax);
    juce::String out;

    switch (r->displayCurve)
    {
        case kCurveLinear:
        case kCurveLogarithm:
        case kCurveSquared:
        case kCurveSquareRoot:
        case kCurveCubed:
        case kCurveCubeRoot:
            // Zero decimals truncate while other counts round: 2.9 is shown as "2", but 2.96 with
            // one decimal as "3.0".
            out = r->decimals != 0 ? formatFloat (x, r->decimals) : truncatedText (x);
            return out + juce::String::fromUTF8 (r->units);

        case kCurveEnum:
            // The enum mapping already returned a whole item number, so the cast loses nothing.
            // Without a describer the text stays empty.
            if (valueDescriber != nullptr)
                valueDescriber->describeValue (out, index, (int) x);
            return out;

        // The limit of 2.0e9 keeps the conversion within the range of int; beyond it, or for a
        // value that is not finite, the text stays empty. With nearestWhole 2.5 becomes 3 and -2.5
        // becomes -2, without it they become 2 and -2.
        case kCurveDescribedInt:
            // The whole number truncated toward zero, or for a parameter declared so, the nearest
            // whole number, halves up (a value a hair under a whole number, as hosts and automation
            // lanes write them, then shows that number).
            if (valueDescriber != nullptr && std::isfinite (x) && std::abs (x) < 2.0e9f)
                valueDescriber->describeValue (out, index, r->nearestWhole ? (int) std::floor (x + 0.5f) : (int) x);
            return out;

        case kCurveDescribedFloat:
            if (valueDescriber != nullptr)
                valueDescriber->describeFloatValue (out, index, x);
            return out;

        default:
            return {};
    }
}

float ParameterManager::displayToNormalised (int index, float x) const noexcept
{
    auto* r = exposed (index);
    if (r == nullptr)
        return 0.0f;
    const float range = r->displayMax - r->displayMin;
    // A zero or non-finite range has no inverse, so the current value is returned unchanged.
    if (range == 0.0f || ! std::isfinite (range))
        return r->value.load (std::memory_order_relaxed);

    const float d = (x - r->displayMin) / range;
    float n = d;
    // Each case undoes the curve of the same name in mapThroughCurve. On a squared range of 0 to
    // 100, 25 gives d = 0.25 and n = 0.5. A negative d makes pow return NaN, which clampNormalised
    // turns into 0. Enum and described curves use d itself: item 2 of 0 to 3 gives about 0.667,
    // which enumItem maps to 2 again.
    switch (r->displayCurve)
    {
        case kCurveSquared:    n = std::pow (d, 0.5f); break;
        case kCurveCubed:      n = std::pow (d, 0.33333334f); break;
        case kCurveSquareRoot: n = d * d; break;
        case kCurveCubeRoot:   n = d * d * d; break;
        default: break;
    }
    return clampNormalised (n);
}

int ParameterManager::findParameter (int key1, int key2) const
{
    auto it = parameterKeys.find ({ key1, key2 });
    return it != parameterKeys.end() ? it->second : -1;
}

//==============================================================================
void ParameterManager::setNormalised (int sampleOffset, int index, float v) noexcept
{
    v = clampNormalised (v);
    auto* r = exposed (index);
    if (r == nullptr)
        return;

    // The filters apply only once a value has been set. The first write is therefore delivered
    // even when it equals the initial 0, so the processor gets to hear of it.
    if (r->valueSet.load (std::memory_order_acquire))
    {
        const float old = r->value.load (std::memory_order_relaxed);
        const bool changed = std::abs (old - v) >= kChangeThreshold;
        if (! changed)
            return;
        // With processMax 3, moving from 0.3 to 0.4 stays on item 1 (1.2 and 1.6 truncated). The
        // early return skips the linked parameters as well as the notifier.
        if (r->processCurve == kCurveEnum && enumItem (old, r->processMax) == enumItem (v, r->processMax))
        {
            r->value.store (v, std::memory_order_relaxed); // same item: stored without notice
            return;
        }
    }

    r->value.store (v, std::memory_order_relaxed);
    // Set after the value, with release order, so that whoever sees the flag also finds the value.
    r->valueSet.store (true, std::memory_order_release);
    deliver (sampleOffset, index, *r, v);

    if (r->linked.load (std::memory_order_relaxed) && r->linkGroup >= 0)
        propagate (r->linkGroup, v, sampleOffset);
}

void ParameterManager::deliver (int sampleOffset, int index, const ParameterRecord& r, float v) noexcept
{
    // Without a notifier, or on a curve that is not delivered, the new value is still stored; only
    // the notice is left out.
    if (changeNotifier == nullptr || ! isDeliveredCurve (r.processCurve))
        return;
    const float p = mapThroughCurve (r.processCurve, v, r.processMin, r.processMax);
    // Both forms are passed on: the mapped value for the processor and the normalised one for
    // comparison with the stored value.
    changeNotifier->exposedParameterChanged (sampleOffset, index, p, v);
}

void ParameterManager::propagate (int group, float v, int sampleOffset) noexcept
{
    if (group < 0 || group >= (int) linkGroups.size())
        return;

    // Writes the records directly instead of calling setNormalised, which would start another
    // propagation from each linked member. The parameter that triggered the call already holds v
    // and is skipped by the threshold test.
    for (auto m : linkGroups[(std::size_t) group].members)
    {
        auto* r = exposed (m);
        if (r == nullptr)
            continue;
        const bool set = r->valueSet.load (std::memory_order_acquire);
        const float old = r->value.load (std::memory_order_relaxed);
        if (set && std::abs (old - v) < kChangeThreshold)
            continue;
        // An enum member already on the item that v selects keeps its own normalised value.
        if (set && r->processCurve == kCurveEnum && enumItem (old, r->processMax) == enumItem (v, r->processMax))
            continue;
        r->value.store (v, std::memory_order_relaxed);
        r->valueSet.store (true, std::memory_order_release);
        deliver (sampleOffset, m, *r, v);
    }
}

void ParameterManager::setDisplayValue (int sampleOffset, int index, float displayValue) noexcept
{
    auto* r = exposed (index);
    if (r == nullptr)
        return;
    const float range = r->displayMax - r->displayMin;
    // Checked before the write because displayToNormalised would answer with the current value,
    // and writing that would mark an unset parameter as set and deliver it.
    if (range == 0.0f || ! std::isfinite (range))
        return;
    setNormalised (sampleOffset, index, displayToNormalised (index, displayValue));
}

void ParameterManager::setStoredValue (int index, float normalised) noexcept
{
    // Only the reference for isAtStoredValue moves; the current value stays and nothing is
    // delivered.
    if (auto* r = exposed (index))
        r->storedValue.store (normalised, std::memory_order_relaxed);
}

void ParameterManager::linkGroup (int group)
{
    if (group < 0 || group >= (int) linkGroups.size())
        return;
    const auto& g = linkGroups[(std::size_t) group];
    // All flags are set before any value spreads, so the members already count as linked when the
    // notifier is called.
    for (auto m : g.members)
        if (auto* r = exposed (m))
            r->linked.store (true, std::memory_order_relaxed);
    // The first member's value wins and is delivered at sample offset 0. If that member was never
    // written, propagate marks it as set and delivers it too.
    if (g.propagateOnLink && ! g.members.empty())
        if (auto* first = exposed (g.members.front()))
            propagate (group, first->value.load (std::memory_order_relaxed), 0);
}

void ParameterManager::unlinkGroup (int group)
{
    if (group < 0 || group >= (int) linkGroups.size())
        return;
    // Only the flags are cleared; the members keep the values they reached while linked.
    for (auto m : linkGroups[(std::size_t) group].members)
        if (auto* r = exposed (m))
            r->linked.store (false, std::memory_order_relaxed);
}

//==============================================================================
ClosedParameterInternal* ParameterManager::getClosedDefault (int index) const
{
    auto* h = holderOf (index);
    // No method here alters the default state after the holder is built, so it is cloned without
    // the lock. The caller owns the copy.
    return h != nullptr && h->defaultState != nullptr ? h->defaultState->clone() : nullptr;
}

ClosedParameterInternal* ParameterManager::getClosedState (int index) const
{
    auto* h = holderOf (index);
    if (h == nullptr)
        return nullptr;
    // Held while cloning, so that an assign made under the same lock cannot change the state
    // halfway through the copy. The caller owns the result.
    const juce::ScopedLock sl (h->lock);
    return h->currentState != nullptr ? h->currentState->clone() : nullptr;
}

const ClosedParameterInternal* ParameterManager::peekClosedState (int index, int probe1, int probe2) const
{
    auto* h = holderOf (index);
    if (h == nullptr || h->currentState == nullptr)
        return nullptr;
    // Hands out the holder's own object, not a copy: the caller must not delete it, and it lives
    // only as long as the holder. When the state refuses this access the answer is null, and
    // getClosedState offers a copy instead.
    return h->currentState->allowsUnlockedAccess (probe1, probe2) ? h->currentState.get() : nullptr;
}

bool ParameterManager::saveClosedState (int index, juce::MemoryBlock& block) const
{
    auto* h = holderOf (index);
    if (h == nullptr || h->currentState == nullptr)
        return false;
    const juce::ScopedLock sl (h->lock);
    h->currentState->saveTo (block);
    return true;
}

ClosedParameterInternal* ParameterManager::createClosedStateFrom (int index, const juce::MemoryBlock& block) const
{
    auto* h = holderOf (index);
    if (h == nullptr)
        return nullptr;
    // Builds a separate object that the caller owns and leaves the holder's states alone;
    // setClosedState is what makes such a state current.
    auto* s = h->factory (index);
    if (s != nullptr)
        s->loadFrom (block);
    return s;
}

void ParameterManager::setClosedState (int index, const ClosedParameterInternal& state)
{
    auto* h = holderOf (index);
    if (h == nullptr || h->currentState == nullptr)
        return;
    if (h->currentState->allowsUnlockedAccess (0, 0))
        h->currentState->assign (state);
    else
    {
        const juce::ScopedLock sl (h->lock);
        h->currentState->assign (state);
    }
    // The direct index is valid because holderOf has already checked it against the table. No
    // notifier runs for closed parameters, so a caller that wants a change message has to raise it
    // itself, for example through ParameterDelivery::raiseChange.
    records[(std::size_t) index].valueSet.store (true, std::memory_order_release);
}

void ParameterManager::setClosedStoredState (int index, const ClosedParameterInternal& state)
{
    auto* h = holderOf (index);
    if (h == nullptr || h->storedState == nullptr)
        return;
    // Uses the holder's one lock, which guards the stored and the current state alike.
    const juce::ScopedLock sl (h->lock);
    h->storedState->assign (state);
}

bool ParameterManager::closedStateEquals (int index, const ClosedParameterInternal& state) const
{
    auto* h = holderOf (index);
    // False also means that there is no state to compare, so it does not by itself prove a
    // difference.
    if (h == nullptr || h->currentState == nullptr)
        return false;
    const juce::ScopedLock sl (h->lock);
    return h->currentState->equals (state);
}
