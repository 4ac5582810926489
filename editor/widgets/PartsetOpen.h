#pragma once
// Opens the partset browser for its kind (UICommand::openPartsetBrowser).

#include "core/UICommandIds.h"
#include "editor/widgets/PartsetCommand.h"

class PartsetOpen : public PartsetCommand
{
public:
    static constexpr int kCommand = UICommand::openPartsetBrowser;
    PartsetOpen() noexcept : PartsetCommand (kCommand) {}
};
