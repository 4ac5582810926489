#pragma once
// The parameter model: one record per parameter, values held normalised to 0..1, a
// process mapping handed to the processor and a display mapping for value texts.
// Every write of an exposed parameter ends in setNormalised, the one place where a
// change is clamped, filtered, mapped, delivered and passed on to linked parameters.

#include "core/CoreInterfaces.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

/** Curves of the process and display mappings. */
enum ParameterCurve : int32_t
{
    kCurveNull = 0,
    kCurveLinear = 1,
    kCurveSquared = 2,
    kCurveSquareRoot = 3,
    kCurveCubed = 4,
    kCurveCubeRoot = 5,
    kCurveEnum = 6,
    kCurveLogarithm = 7,
    kCurveDescribedInt = 8,
    kCurveDescribedFloat = 9
};

/** Abstract state of one closed parameter, made by the processor's factory. */
class ClosedParameterInternal
{
public:
    explicit ClosedParameterInternal (int index) : parameterIndex (index) {}
    virtual ~ClosedParameterInternal() = default;
    /** When true for the probe, the state may be read without the holder's lock. */
    virtual bool allowsUnlockedAccess (int probe1, int probe2) const
    {
        juce::ignoreUnused (probe1, probe2);
        return false;
    }
    virtual void resetToDefault() = 0;
    virtual void saveTo (juce::MemoryBlock& block) const = 0;
    virtual void loadFrom (const juce::MemoryBlock& block) = 0;
    /** A new copy; the caller owns it. */
    virtual ClosedParameterInternal* clone() const = 0;
    virtual void assign (const ClosedParameterInternal& other) = 0;
    virtual bool equals (const ClosedParameterInternal& other) const = 0;

    int getParameterIndex() const noexcept { return parameterIndex; }

private:
    int parameterIndex;
};

using ClosedParameterFactory = ClosedParameterInternal* (*) (int parameterIndex);

/** Holds the default, stored and current state of one closed parameter. */
struct ClosedParameterHolder
{
    ClosedParameterHolder (int index, ClosedParameterFactory factory);

    int parameterIndex;
    ClosedParameterFactory factory;
    juce::CriticalSection lock;
    std::unique_ptr<ClosedParameterInternal> defaultState, storedState, currentState;
};

struct ParameterRecord
{
    char name[16] {};
    char alternativeName[16] {};
    std::atomic<bool> linked { false };
    int32_t linkGroup = -1;
    bool meta = false;
    /** Written on the audio and the message thread. */
    std::atomic<bool> valueSet { false };
    bool viewFlag = false;
    /** A described integer shown as its nearest whole number, halves up; the others are
        truncated toward zero. */
    bool nearestWhole = false;
    /** Normalised 0..1; written on the audio and the message thread. */
    std::atomic<float> value { 0.0f };
    int32_t processCurve = kCurveLinear;
    float processMin = 0.0f;
    float processMax = 1.0f;
    char units[8] {};
    int32_t displayCurve = kCurveLinear;
    float displayMin = 0.0f;
    float displayMax = 1.0f;
    int32_t decimals = 0;
    float defaultValue = 0.0f;
    std::atomic<float> storedValue { 0.0f };
    /** Closed parameters only. */
    std::unique_ptr<ClosedParameterHolder> holder;
};

struct LinkGroup
{
    bool propagateOnLink = false;
    std::vector<int32_t> members;
};

/** x rounded half away from zero to the given decimals and written with that many
    decimals and a '.', whatever the process locale; never "-0". */
juce::String formatFloat (double x, int decimals);

/** f(n) of a curve for the mapping min + (max - min) x f(n); the item number for enum. */
float mapThroughCurve (int curve, float normalised, float min, float max) noexcept;

/** The item of an enumeration whose highest item number is max. */
int enumItem (float normalised, float max) noexcept;

class ParameterManager : public IParameterLinker
{
public:
    static constexpr int kProductExposed = 167;
    static constexpr int kProductClosed = 0;

    ParameterManager();
    ~ParameterManager() override;

    //== Declaration (message thread, during set-up) ============================
    /** Sizes the table and fills the defaults; false (all counts 0) when the memory cannot be had. */
    bool allocateRecords (int numExposed = kProductExposed, int numClosed = kProductClosed);
    void setName (int index, const juce::String& name);
    void setAlternativeName (int index, const juce::String& name);
    void setProcessMapping (int index, int curve, float min, float max);
    void setDisplayMapping (int index, int curve, float min, float max, int decimals, const juce::String& units);
    void setDefaultValue (int index, float normalised);
    /** Stores item / processMax as the default. */
    void setDefaultItem (int index, int item);
    void setMeta (int index);
    void setViewFlag (int index);
    /** The described integer of this parameter is its nearest whole number, halves up, instead of
        the whole number truncated toward zero. */
    void setNearestWhole (int index);
    /** Returns the group's index. */
    int addLinkGroup (bool propagateOnLink, const std::vector<int32_t>& members);
    void addParameterKey (int index, int key1, int key2);
    ClosedParameterHolder* createClosedHolder (int index, ClosedParameterFactory factory);
    void setChangeNotifier (IExposedParameterChangedCoreNotifier* notifier) noexcept { changeNotifier = notifier; }
    void setValueDescriber (IParameterValueDescriber* describer) noexcept { valueDescriber = describer; }

    /** Not empty, fewer than 16 characters, ASCII letters and digits only. */
    static bool isValidName (const juce::String& name);

    //== Reading (any thread) ===================================================
    int getNumExposed() const noexcept { return numExposed; }
    int getNumClosed() const noexcept { return numClosed; }
    int getNumTotal() const noexcept { return numTotal; }
    juce::String getName (int index) const;
    juce::String getAlternativeName (int index) const;
    juce::String getUnits (int index) const;
    /** Name of the display curve. */
    juce::String getCurveName (int index) const;
    float getNormalised (int index) const noexcept;
    float getDefaultValue (int index) const noexcept;
    float getStoredValue (int index) const noexcept;
    float getDisplayValue (int index) const noexcept;
    float getDefaultDisplayValue (int index) const noexcept;
    float getDisplayMin (int index) const noexcept;
    float getDisplayMax (int index) const noexcept;
    int getProcessCurve (int index) const noexcept;
    int getDisplayCurve (int index) const noexcept;
    /** Item count of an enumerated display, else 0. */
    int getNumSteps (int index) const noexcept;
    bool isMeta (int index) const noexcept;
    bool getViewFlag (int index) const noexcept;
    bool isLinked (int index) const noexcept;
    bool isValueUnset (int index) const noexcept;
    bool isAtStoredValue (int index, float normalised) const noexcept;
    /** The value text of the current value. Allocates: not for the audio thread. */
    juce::String getValueText (int index) const;
    /** The value text the parameter would show at the given normalised value. */
    juce::String getValueTextFor (int index, float normalised) const;
    /** Normalised value for a display value (the inverse display mapping), clamped to 0..1. */
    float displayToNormalised (int index, float displayValue) const noexcept;
    int findParameter (int key1, int key2) const;

    //== Writing ================================================================
    /** The one write path of exposed parameters. No lock, no allocation. */
    void setNormalised (int sampleOffset, int index, float value) noexcept;
    /** Inverse display mapping, then setNormalised; nothing for a zero display range. */
    void setDisplayValue (int sampleOffset, int index, float displayValue) noexcept;
    void setStoredValue (int index, float normalised) noexcept;
    void linkGroup (int group) override;
    void unlinkGroup (int group) override;

    //== Closed parameters ======================================================
    ClosedParameterInternal* getClosedDefault (int index) const;
    ClosedParameterInternal* getClosedState (int index) const;
    const ClosedParameterInternal* peekClosedState (int index, int probe1, int probe2) const;
    bool saveClosedState (int index, juce::MemoryBlock& block) const;
    ClosedParameterInternal* createClosedStateFrom (int index, const juce::MemoryBlock& block) const;
    void setClosedState (int index, const ClosedParameterInternal& state);
    void setClosedStoredState (int index, const ClosedParameterInternal& state);
    bool closedStateEquals (int index, const ClosedParameterInternal& state) const;

private:
    ParameterRecord* exposed (int index) const noexcept;
    ParameterRecord* any (int index) const noexcept;
    ClosedParameterHolder* holderOf (int index) const noexcept;
    void deliver (int sampleOffset, int index, const ParameterRecord& r, float v) noexcept;
    void propagate (int group, float v, int sampleOffset) noexcept;

    std::unique_ptr<ParameterRecord[]> records;
    int numExposed = 0, numClosed = 0, numTotal = 0;
    std::vector<LinkGroup> linkGroups;
    std::map<std::pair<int, int>, int> parameterKeys;
    IExposedParameterChangedCoreNotifier* changeNotifier = nullptr;
    IParameterValueDescriber* valueDescriber = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ParameterManager)
};
