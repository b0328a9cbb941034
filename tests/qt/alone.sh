#!/bin/bash
# Runs a command that sees only its own processes, in a PID namespace of its
# own. The real program looks for the game's process by name when it starts,
# and other tests on the same machine start stand-ins for that game; this
# keeps them out of sight. Where no namespace can be made, the command runs
# as it is.
#
#   alone.sh COMMAND ARGS...
if unshare --pid --fork --mount-proc true 2>/dev/null; then
    exec unshare --pid --fork --mount-proc "$@"
fi
exec "$@"
