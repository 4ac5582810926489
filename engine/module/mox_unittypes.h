#pragma once
// The type ids under which the engine registers its unit generators (mox_units.cpp), named
// after their classes. Whoever builds a graph creates modules by these names.

struct UnitType
{
    enum : int
    {
        UGDbgDump = 0,
        UGInertiaV = 1,
        UGADSR = 2,
        UGFadeIn = 3,
        UGFadeOut = 4,
        UGCopy = 5,
        UGBuffer = 6,
        UG2Multiply = 7,
        UGSmoother = 8,
        UGNoise = 9,
        UGStatic = 10,
        UG2Add = 11,
        UG4Add = 12,
        UG2Subtract = 13,
        UG2Divide = 14,
        UGLinearCrossfade = 15,
        UGPhasorHz = 16,
        UGPhasorTuned = 17,
        UGPhasorTempo = 18,
        UGDelay = 19,
        EchoModule = 20,
        UGMixer = 21,
        UGPan = 22,
        UGWrap = 23,
        UGDLFilter = 24,
        UGSampleAndHold = 25,
        UGBounds = 26,
        UGLFO = 27,
        UGWidenStereo = 28,
        UGState = 29,
        UGChainState = 30,
        UGCompare = 31,
        UGSelectIn = 32,
        UGLevelMeter = 33,
        UGGenFilter = 34,
        UGSuperOsc = 35,
        kNumUnitTypes
    };
};
