#pragma once
// A command button that sends its own command with a partset kind as the argument (the kind
// numbering of the partset registry) when released over it.

#include "editor/widgets/KUVCommand.h"

class PartsetCommand : public KUVCommand
{
public:
    void setPartsetKind (int kind) noexcept { partsetKind = kind; }
    int getPartsetKind() const noexcept { return partsetKind; }

protected:
    explicit PartsetCommand (int commandId) noexcept : command (commandId) {}
    void released() override { sendCommand (command, partsetKind); }

private:
    const int command;
    int partsetKind = 0;
};
