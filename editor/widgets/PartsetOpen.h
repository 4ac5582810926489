#pragma once
// A command button that opens the partset browser for its kind (command 100030 with the
// partset kind as its argument) when released over it.

#include "editor/widgets/KUVCommand.h"

class PartsetOpen : public KUVCommand
{
public:
    static constexpr int kCommand = 100030;

    void setPartsetKind (int kind) noexcept { partsetKind = kind; }
    int getPartsetKind() const noexcept { return partsetKind; }

protected:
    void released() override { sendCommand (kCommand, partsetKind); }

private:
    int partsetKind = 0;
};
