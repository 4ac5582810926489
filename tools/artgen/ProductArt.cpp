// The product's 45 pictures as rows of the artwork table: id, size and painter.

#include "tools/artgen/ArtTable.h"
#include "tools/artgen/ProductArt.h"

using namespace ProductArt;

// Rows are added with an empty file name, which the loop at the end fills in from the id. A new
// row therefore needs only a free id, a size that matches its painter, and a place before that
// loop.
std::vector<ArtImage> productArt()
{
    std::vector<ArtImage> art;
    art.push_back ({ 1, {}, 800, 495, paintMainPanel });
    for (int k = 0; k < 5; ++k)
    {
        // Digits 1 to 5 take ids 2 to 6 plain and 7 to 11 selected; digit 3 has ids 4 and 9.
        art.push_back ({ 2 + k, {}, 17, 17, digitFace (k + 1, false) });
        art.push_back ({ 7 + k, {}, 17, 17, digitFace (k + 1, true) });
    }
    // The width is frames times frame size, here 256 x 48 = 12288 pixels.
    art.push_back ({ 12, {}, kColouredKnobFrames * kFrameSize, kFrameSize, paintColouredKnobStrip });
    art.push_back ({ 13, {}, 431, 108, paintLfoGrainPanel });
    art.push_back ({ 14, {}, 431, 108, paintTrackingPanel });
    for (int v = 0; v < 5; ++v)
        art.push_back ({ 15 + v, {}, 18, 18, tapHandle (v) });

    art.push_back ({ 20, {}, 50, 17, tabFace ("Global", false) });
    art.push_back ({ 21, {}, 50, 17, tabFace ("Global", true) });
    art.push_back ({ 22, {}, 66, 17, tabFace ("Tracking", false) });
    art.push_back ({ 23, {}, 66, 17, tabFace ("Tracking", true) });

    // The grid's axis choices: the vertical ones read upwards, the horizontal ones across;
    // the selected face of id n is id n + 7.
    struct Word
    {
        int id, width, height;
        const char* text;
        bool upwards;
    };
    const Word words[] = { { 24, 17, 39, "Tune", true },  { 25, 17, 70, "Feedback", true },
                           { 26, 17, 54, "Volume", true }, { 27, 17, 32, "Res", true },
                           { 28, 40, 17, "Time", false }, { 29, 32, 17, "Pan", false },
                           { 30, 48, 17, "Cutoff", false } };
    // Seven words fill ids 24 to 30 and their selected faces 31 to 37, so "Pan" has 29 and 36. An
    // eighth word with id 31 would collide with the selected face of "Tune".
    for (const auto& w : words)
    {
        art.push_back ({ w.id, {}, w.width, w.height, wordFace (w.text, w.upwards, false) });
        art.push_back ({ w.id + 7, {}, w.width, w.height, wordFace (w.text, w.upwards, true) });
    }

    art.push_back ({ 38, {}, 73, 77, paintTimeSnapBox });
    art.push_back ({ 39, {}, 17, 17, padlock (true) });
    art.push_back ({ 40, {}, 17, 17, padlock (false) });
    art.push_back ({ 41, {}, kRingFrames * kFrameSize, kFrameSize, paintPitchRingStrip });
    art.push_back ({ 42, {}, 19, 18, folderIcon (false) });
    art.push_back ({ 43, {}, 18, 18, floppyIcon (false) });
    art.push_back ({ 44, {}, 19, 18, folderIcon (true) });
    art.push_back ({ 45, {}, 18, 18, floppyIcon (true) });

    // Has to run after the last row is added, or that row would keep its empty name.
    for (auto& a : art)
        a.fileName = artFileName (a.id);
    return art;
}
