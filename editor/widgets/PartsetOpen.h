#pragma once
// Opens the partset browser for its kind (command 100030).

#include "editor/widgets/PartsetCommand.h"

class PartsetOpen : public PartsetCommand
{
public:
    static constexpr int kCommand = 100030;
    PartsetOpen() noexcept : PartsetCommand (kCommand) {}
};
