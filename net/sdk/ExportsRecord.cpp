// Exported functions of the record, picture and bookmark searches, the
// operations on stored records, picture browsing and record downloads.
// Each is the exported-call frame: out-pointer check (163, also before
// initialisation), initialisation test (false without an error), look-up
// of the login handle (161), operation handle (162, then 161) or search
// handle, the handle's type, then the feature; starts add their handle to
// the device/channel map, stops remove it whatever the stop returned.
#include "CDebugLog.h"
#include "sdk/CNetSdkManage.h"
#include "sdk/ExportFrame.h"
#include "record/CRecordSearchRegistry.h"
#include "core/NetLastError.h"
#include "ORV_Net_SDK.h"

namespace {

// Search is a callable that runs the device-side search on the session; its result is stored in
// the registry under kind, and the handle Add returns is the one Next and Close use. A login that
// is not found returns 0 before the registry is touched.
template <class Search>
ORV_Net_SearchHandle_t StartSearch(ORV_Net_LoginHandle_t login, RecordSearchKind kind, Search search) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return 0;
    auto session = manager->FindLoginSession(login);
    if (!session) return 0;
    // The kind given here must match the kind given later to Next and Close, because they look the
    // handle up under their own kind.
    return manager->RecordSearches().Add(kind, search(*session));
}

// out is untyped because each kind fills its own record type; kind tells the registry which one to
// write.
bool SearchNext(RecordSearchKind kind, ORV_Net_SearchHandle_t search, void* out) {
    if (out == nullptr) return IllegalParam();
    auto manager = CNetSdkManage::Get();
    return manager && manager->RecordSearches().Next(kind, search, out);
}

// Close needs no session look-up: the registry alone holds the search.
bool SearchClose(RecordSearchKind kind, ORV_Net_SearchHandle_t search) {
    auto manager = CNetSdkManage::Get();
    return manager && manager->RecordSearches().Close(kind, search);
}

// Shared body of the previous and next browse exports; next picks the direction. The handle must
// be mapped as NET_OP_PICBROWSE, which ORV_Net_PicBrowse enters for each nonzero browse.
bool BrowseStep(ORV_Net_OpHandle_t browse, uint32_t* size, uint8_t* buffer, bool next) {
    if (size == nullptr) return IllegalParam();
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    auto session = Asking(OpSession(*manager, browse, NET_OP_PICBROWSE));
    if (!session) return false;
    return next ? session->BrowsePictureNext(browse, size, buffer) : session->BrowsePicturePrev(browse, size, buffer);
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- searches

ORV_NET_API ORV_Net_SearchHandle_t ORV_Net_RecSearch(ORV_Net_LoginHandle_t login, const ORV_Net_RecSearchCond_t* cond) {
    // The lambda copies the cond pointer, and StartSearch runs it with the found session.
    return StartSearch(login, RecordSearchKind::Record, [cond](CNMUserProtocol& s) { return s.SearchDevRec(cond); });
}

ORV_NET_API bool ORV_Net_RecSearchNext(ORV_Net_SearchHandle_t search, ORV_Net_RecFile_t* out) {
    return SearchNext(RecordSearchKind::Record, search, out);
}

ORV_NET_API bool ORV_Net_RecSearchClose(ORV_Net_SearchHandle_t search) {
    return SearchClose(RecordSearchKind::Record, search);
}

ORV_NET_API ORV_Net_SearchHandle_t ORV_Net_RecSegmentSearch(ORV_Net_LoginHandle_t login,
                                                            const ORV_Net_RecSearchCond_t* cond) {
    // Same frame as the record search; only the kind and the session's search method differ.
    return StartSearch(login, RecordSearchKind::Segment,
                       [cond](CNMUserProtocol& s) { return s.SearchDevRecSegment(cond); });
}

ORV_NET_API bool ORV_Net_RecSegmentNext(ORV_Net_SearchHandle_t search, ORV_Net_RecSegment_t* out) {
    return SearchNext(RecordSearchKind::Segment, search, out);
}

ORV_NET_API bool ORV_Net_RecSegmentClose(ORV_Net_SearchHandle_t search) {
    return SearchClose(RecordSearchKind::Segment, search);
}

ORV_NET_API ORV_Net_SearchHandle_t ORV_Net_PicSearch(ORV_Net_LoginHandle_t login, const ORV_Net_RecSearchCond_t* cond) {
    // Picture searches take the same condition type as record searches.
    return StartSearch(login, RecordSearchKind::Picture, [cond](CNMUserProtocol& s) { return s.SearchDevPic(cond); });
}

ORV_NET_API bool ORV_Net_PicSearchNext(ORV_Net_SearchHandle_t search, ORV_Net_PicFile_t* out) {
    return SearchNext(RecordSearchKind::Picture, search, out);
}

ORV_NET_API bool ORV_Net_PicSearchClose(ORV_Net_SearchHandle_t search) {
    return SearchClose(RecordSearchKind::Picture, search);
}

ORV_NET_API ORV_Net_SearchHandle_t ORV_Net_BookMarkSearch(ORV_Net_LoginHandle_t login,
                                                          const ORV_Net_BookMarkSearchCond_t* cond) {
    // Bookmark searches take their own condition type but use the same registry.
    return StartSearch(login, RecordSearchKind::BookMark,
                       [cond](CNMUserProtocol& s) { return s.SearchBookMark(cond); });
}

ORV_NET_API bool ORV_Net_BookMarkSearchNext(ORV_Net_SearchHandle_t search, ORV_Net_BookMark_t* out) {
    return SearchNext(RecordSearchKind::BookMark, search, out);
}

ORV_NET_API bool ORV_Net_BookMarkSearchClose(ORV_Net_SearchHandle_t search) {
    return SearchClose(RecordSearchKind::BookMark, search);
}

// ---------------------------------------------------------------- stored records

ORV_NET_API bool ORV_Net_RecLock(ORV_Net_LoginHandle_t login, uint32_t count, const ORV_Net_RecFile_t* files) {
    // count states how many entries of files the session handles; the same pairing is used by
    // unlock and delete.
    auto session = LoginSession(login);
    return session && session->RecLock(count, files);
}

ORV_NET_API bool ORV_Net_RecUnlock(ORV_Net_LoginHandle_t login, uint32_t count, const ORV_Net_RecFile_t* files) {
    auto session = LoginSession(login);
    return session && session->RecUnlock(count, files);
}

ORV_NET_API bool ORV_Net_RecDelete(ORV_Net_LoginHandle_t login, uint32_t count, const ORV_Net_RecFile_t* files) {
    auto session = LoginSession(login);
    return session && session->RecDelete(count, files);
}

// Pictures are deleted through the login directly; no browse or search handle is needed.
ORV_NET_API bool ORV_Net_PicDelete(ORV_Net_LoginHandle_t login, uint32_t count, const ORV_Net_PicFile_t* pictures) {
    auto session = LoginSession(login);
    return session && session->PicDelete(count, pictures);
}

// One bookmark is added per call, while delete takes a count and an array.
ORV_NET_API bool ORV_Net_BookMarkAdd(ORV_Net_LoginHandle_t login, const ORV_Net_BookMark_t* mark) {
    auto session = LoginSession(login);
    return session && session->BookMarkAdd(mark);
}

ORV_NET_API bool ORV_Net_BookMarkDelete(ORV_Net_LoginHandle_t login, uint32_t count, const ORV_Net_BookMark_t* marks) {
    auto session = LoginSession(login);
    return session && session->BookMarkDelete(count, marks);
}

// ---------------------------------------------------------------- picture browsing

ORV_NET_API ORV_Net_OpHandle_t ORV_Net_PicBrowse(ORV_Net_LoginHandle_t login, const ORV_Net_PicFile_t* picture) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return 0;
    auto session = manager->FindLoginSession(login);
    if (!session) return 0;
    // BrowsePicture returns 0 when the browse does not start.
    uint32_t browse = session->BrowsePicture(picture);
    // Only a nonzero handle is mapped, so a failed browse returns 0 and leaves no map entry.
    if (browse != 0) manager->AddDevChanMap(browse, NET_OP_PICBROWSE, login, 0);
    return browse;
}

ORV_NET_API bool ORV_Net_PicBrowsePrev(ORV_Net_OpHandle_t browse, uint32_t* size, uint8_t* buffer) {
    return BrowseStep(browse, size, buffer, false);
}

ORV_NET_API bool ORV_Net_PicBrowseNext(ORV_Net_OpHandle_t browse, uint32_t* size, uint8_t* buffer) {
    return BrowseStep(browse, size, buffer, true);
}

ORV_NET_API bool ORV_Net_PicBrowseClose(ORV_Net_OpHandle_t browse) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    // The trace comes before any check, so closes of unknown handles are logged too.
    g_DebugLog.Trace("[TEST]BrowsePictureClose(%d)\n", static_cast<int>(browse));
    auto session = OpSession(*manager, browse, NET_OP_PICBROWSE);
    if (!session) return false;
    bool ok = session->BrowsePictureClose(browse);
    // The entry is erased whatever the close returned, so later steps on this handle fail the type
    // look-up.
    manager->EarseDevChanMap(browse);
    return ok;
}

// ---------------------------------------------------------------- downloads

ORV_NET_API ORV_Net_DownloadHandle_t ORV_Net_RecDownloadStart(ORV_Net_LoginHandle_t login,
                                                              const ORV_Net_RecFile_t* file, const char* path) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return 0;
    auto session = manager->FindLoginSession(login);
    if (!session) return 0;
    // DownloadRecFile returns 0 when the download does not start.
    uint32_t download = session->DownloadRecFile(file, path);
    // Unlike the other starts, the entry records the file's own channel (file->byChannel), read
    // only once the download has started.
    if (download != 0) manager->AddDevChanMap(download, NET_OP_RECDOWNLOAD, login, file->byChannel);
    return download;
}

// A download the library ended (its device went) is stopped here: nothing
// is left to tell the device.
ORV_NET_API bool ORV_Net_RecDownloadStop(ORV_Net_DownloadHandle_t download) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    g_DebugLog.Trace("[TEST]StopDownloadRecFile(%d)\n", static_cast<int>(download));
    // FreeEnded is tried first: a download the library already ended is freed and reported as
    // stopped without the session look-up.
    if (manager->FreeEnded(download, NET_OP_RECDOWNLOAD)) return true;
    auto session = OpSession(*manager, download, NET_OP_RECDOWNLOAD);
    if (!session) return false;
    bool ok = session->StopDownloadRecFile(download);
    // The entry is erased even when the stop fails, so the handle cannot be stopped twice.
    manager->EarseDevChanMap(download);
    return ok;
}

ORV_NET_API bool ORV_Net_RecDownloadProgressGet(ORV_Net_DownloadHandle_t download, uint32_t* percent,
                                                uint32_t* state) {
    if (percent == nullptr || state == nullptr) return IllegalParam();
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    // A download the library ended still reports its last percent and state from the ended record,
    // and the call succeeds.
    if (auto ended = manager->Ended().Download(download)) {
        *percent = ended->Percent();
        *state = ended->State();
        return true;
    }
    // Only a live download falls through to the device's progress, after the type check.
    auto session = OpSession(*manager, download, NET_OP_RECDOWNLOAD);
    return session && session->DownloadProgressGet(download, percent, state);
}

// Picture download is not provided: no handle of its kind ever exists, so
// the stop and the progress never find one.
ORV_NET_API ORV_Net_OpHandle_t ORV_Net_PicDownloadStart(ORV_Net_LoginHandle_t login, const ORV_Net_PicFile_t* picture,
                                                        const char* path) {
    auto session = LoginSession(login);
    // Whatever the session returns is handed back as is; no map entry is made here.
    return session ? session->PicDownloadStart(picture, path) : 0;
}

ORV_NET_API bool ORV_Net_PicDownloadStop(ORV_Net_OpHandle_t download) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    g_DebugLog.Trace("[TEST]StopDownloadPicFile(%d)\n", static_cast<int>(download));
    auto session = OpSession(*manager, download, NET_OP_PICDOWNLOAD);
    if (!session) return false;
    // The entry is erased, and the export returns false in every case.
    manager->EarseDevChanMap(download);
    return false;
}

ORV_NET_API bool ORV_Net_PicDownloadProgressGet(ORV_Net_OpHandle_t download, uint32_t* percent, uint32_t* state) {
    // Both out pointers are checked first, so a null one reports the illegal-parameter error ahead
    // of any handle error.
    if (percent == nullptr || state == nullptr) return IllegalParam();
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    OpSession(*manager, download, NET_OP_PICDOWNLOAD);
    return false;
}

}  // extern "C"
