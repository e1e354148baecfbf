# Sourced by the scripts, from the top of the worktree: when scripts/install-deps installed a
# Node.js of its own (the PATH had none recent enough), it comes first on the PATH, with the npm
# that runs under it.
if [ -x scripts/node/bin/node ] && [ -x scripts/node/bin/npm ]; then
  PATH="$PWD/scripts/node/bin:$PATH"
  export PATH
fi
