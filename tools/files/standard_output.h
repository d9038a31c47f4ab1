// Standard output checked when a command is done with it: a full disk or a closed pipe
// is a failure with its cause, as coreutils' close_stdout has it.
#pragma once

namespace tpltool {

// Flushes standard output; a ToolError naming "standard output" and the cause, with
// `exit_code`, when what was written did not reach it.
void FlushStandardOutput(int exit_code);

}  // namespace tpltool
