#pragma once
// Saves a partset of its kind (command 100031).

#include "editor/widgets/PartsetCommand.h"

class PartsetSave : public PartsetCommand
{
public:
    static constexpr int kCommand = 100031;
    PartsetSave() noexcept : PartsetCommand (kCommand) {}
};
