#pragma once

#include <QSize>
#include <QString>

namespace pw {

// "config.cfg" beside the program: whether the balloon on the apply button
// is shown ("ShowChangeHint" in section "config").
QString ChangeHintFileName();
// The setting, true when the key is missing; a missing file is created
// with "True".
bool LoadChangeHintSetting();
void SaveChangeHintSetting(bool show);

// The window keeps its designed size unless the screen is narrower than
// 1028 or lower than 719 pixels; then it takes 90 % of each side.
QSize MainWindowSize(const QSize& designed, const QSize& screen);

// Web addresses from "URL.cfg" beside the program (section "URL"); a
// missing file or key gives the product page.
QString ReadURLSetting(const QString& key);
QString DefaultProductPage();

// The update check's addresses, each under its own key of "URL.cfg"
// ("UpdateInfo", "UpdateNotes", "DownloadPage"). There is no built-in
// update server: without its key an address is empty and the check fails
// without going on the network.
QString UpdateInfoAddress();
QString UpdateNotesAddress();
QString UpdateDownloadPage();

// Update data travels over HTTPS; plain HTTP is accepted only from this
// machine (127.0.0.1, ::1, localhost), where nothing can tamper with it.
bool IsAllowedUpdateAddress(const QString& url);

} // namespace pw
