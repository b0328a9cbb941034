// The XDG user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs), as far as the
// lock needs it: where the Documents folder is.
#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// The folder named by XDG_DOCUMENTS_DIR in the text of a user-dirs.dirs
// file: a line XDG_DOCUMENTS_DIR="$HOME/..." or XDG_DOCUMENTS_DIR="/...",
// with $HOME replaced by home and backslash escapes undone. The last such
// line counts. Empty when there is none, when the value is neither form, or
// when it names the home folder itself (the folder is switched off).
std::string XdgDocumentsFolder(std::string_view userDirs, const std::string& home);

}  // namespace kestrova
