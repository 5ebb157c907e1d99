// Config.txt, the tool's saved state.
#pragma once

// In the working folder: the show folder, every model's percent and the sequence list.
extern const char kConfigFileName[];
