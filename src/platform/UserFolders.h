#pragma once

#include <QString>

namespace pw {

// The user's well-known folders as the XDG user-dirs configuration names
// them ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs).
enum class TUserFolder { Desktop, Documents, Download, Music, Pictures, Videos };

// The absolute folder without a trailing '/'. A folder that the
// configuration does not name gets the usual default below the home folder
// ("~/Pictures" ...); empty only when there is no home folder.
QString UserFolder(TUserFolder which);

// The home folder from $HOME, without a trailing '/'; empty when unset.
QString HomeFolder();

} // namespace pw
