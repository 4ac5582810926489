#pragma once
// A command button that saves a partset of its kind (command 100031 with the
// partset kind as its argument) when released over it.

#include "editor/widgets/KUVCommand.h"

class PartsetSave : public KUVCommand
{
public:
    static constexpr int kCommand = 100031;

    void setPartsetKind (int kind) noexcept { partsetKind = kind; }
    int getPartsetKind() const noexcept { return partsetKind; }

protected:
    void released() override { sendCommand (kCommand, partsetKind); }

private:
    int partsetKind = 0;
};
