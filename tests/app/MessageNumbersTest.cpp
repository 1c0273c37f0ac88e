/*
 * Checks that the window-message numbers declared by the app, import, publish and storage headers
 * keep fixed values and are pairwise distinct, WM_COPYDATA included.
 */
#include "app/AppMessages.h"
#include "import/ImportMessages.h"
#include "publish/PublishMessages.h"
#include "storage/StorageMessages.h"

#include <gtest/gtest.h>

#include <set>

namespace pw {
namespace {

// Every subsystem numbers its messages in its own header; one window may
// receive from several, so no two numbers may meet.
TEST(MessageNumbers, KeepTheirAbsoluteValuesAndNeverCollide)
{
    // One number from each header is pinned to its absolute value, so renumbering a header fails
    // here.
    EXPECT_EQ(WM_IMPORT_PROGRESS, 3034u);
    EXPECT_EQ(WM_PDF_PAGE_IMAGE, 2026u);
    EXPECT_EQ(WM_DOWNLOAD_PROGRESS, 1524u);
    EXPECT_EQ(WM_PACK_DONE, 3045u);
    EXPECT_EQ(WM_PUBLISH_CANCELLED, 3026u);

    const unsigned all[] = {
        WM_DOWNLOAD_PROGRESS,  WM_DOWNLOAD_DONE,      WM_DOWNLOAD_FILE_START, WM_DOWNLOAD_FILE_DONE,
        WM_OPEN_PROGRESS,      WM_OPEN_DONE,          WM_OPEN_EXETITLE,       WM_PDF_SWF_PROGRESS,
        WM_PDF_SWF_DONE,       WM_PDF_PAGE_IMAGE,     WM_PDF_TEXT_PROGRESS,   WM_PDF_IMAGES_DONE,
        WM_PDF_SPLIT_PROGRESS, WM_PDF_SPLIT_DONE,     WM_PUBLISH_PROGRESS,    WM_PUBLISH_DONE,
        WM_PUBLISH_CANCELLED,  WM_IMPORT_PROGRESS,    WM_IMPORT_DONE,         WM_IMPORT_CANCEL,
        WM_IMPORT_PAGE_ADDED,  WM_PACK_PROGRESS,      WM_PACK_DONE,           WM_COPYDATA,
        WM_PUBLISH_ASK_CLEAR,  WM_IMPORT_COMMIT_PAGE, WM_IMPORT_PROBLEM,
    };
    // A set keeps one copy of each number, so its size equals the array's only when no two are
    // equal. A new message has to be added to the array to be checked.
    const std::set<unsigned> distinct(std::begin(all), std::end(all));
    EXPECT_EQ(distinct.size(), std::size(all));
}

} // namespace
} // namespace pw
