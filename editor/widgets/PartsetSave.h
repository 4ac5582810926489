#pragma once
// Saves a partset of its kind (UICommand::savePartset).

#include "core/UICommandIds.h"
#include "editor/widgets/PartsetCommand.h"

class PartsetSave : public PartsetCommand
{
public:
    static constexpr int kCommand = UICommand::savePartset;
    PartsetSave() noexcept : PartsetCommand (kCommand) {}
};
