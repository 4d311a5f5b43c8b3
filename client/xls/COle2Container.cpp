/*
 * Reads the root entries of an in-memory OLE2 compound file and writes a new one, both through
 * libgsf. Read opens the container over the caller's bytes, which libgsf is told not to free. For
 * each root child it keeps the name and either marks a storage or copies the stream's bytes. Write
 * builds the container in a memory output, closes it, and only then takes its bytes.
 */
#include "COle2Container.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <memory>
#include <mutex>

namespace {

// Deleter for every GsfPtr; skipping null lets a failed libgsf constructor's result be held and
// dropped.
struct ObjectUnref {
    void operator()(void* object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

// libgsf registers its types once. What it logs about a damaged container
// (warnings, and failed checks of values it read) would only repeat, on
// stderr, what the caller reports to the user.
void InitGsf() {
    // call_once runs type registration and the handler install once, even when the first Read and
    // Write calls come from different threads.
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE);
        g_log_set_handler("libgsf:msole", levels, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
}

// A stream's bytes are stored in the file: a size past the file's is a lie
// that must not size a buffer.
bool ReadStream(GsfInput* input, size_t fileSize, std::vector<uint8_t>& data) {
    const gsf_off_t size = gsf_input_size(input);
    // A negative size, or one larger than the whole file, is refused before resize, so a damaged
    // directory entry cannot size a huge buffer.
    if (size < 0 || static_cast<uint64_t>(size) > fileSize) return false;
    data.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < data.size()) {
        // Reads in pieces of at most 1 MiB; a null result from gsf_input_read ends the read as
        // Damaged.
        const size_t chunk = std::min<size_t>(data.size() - done, 1 << 20);
        if (gsf_input_read(input, chunk, data.data() + done) == nullptr) return false;
        done += chunk;
    }
    return true;
}

}  // namespace

COle2Container::Result COle2Container::Read(const uint8_t* file, size_t size, std::vector<Ole2Entry>& entries) {
    InitGsf();
    entries.clear();
    GsfPtr<GsfInput> input(gsf_input_memory_new(file, static_cast<gsf_off_t>(size), FALSE));
    GError* raw = nullptr;
    GsfPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &raw));
    // The error is only freed, never shown: any failure to open the container becomes
    // NotContainer.
    std::unique_ptr<GError, ErrorFree> gerror(raw);
    if (!ole) return Result::NotContainer;
    const int count = gsf_infile_num_children(ole.get());
    for (int i = 0; i < count; ++i) {
        GsfPtr<GsfInput> child(gsf_infile_child_by_index(ole.get(), i));
        const char* name = gsf_infile_name_by_index(ole.get(), i);
        if (!child || name == nullptr) return Result::Damaged;
        Ole2Entry entry;
        entry.name = name;
        entry.bStorage = GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0;
        if (!entry.bStorage && !ReadStream(child.get(), size, entry.data)) return Result::Damaged;
        entries.push_back(std::move(entry));
    }
    return Result::Ok;
}

bool COle2Container::Write(const std::vector<Ole2Entry>& streams, std::vector<uint8_t>& file) {
    InitGsf();
    file.clear();
    GsfPtr<GsfOutput> sink(gsf_output_memory_new());
    bool ok = true;
    {
        GsfPtr<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
        for (const Ole2Entry& stream : streams) {
            GsfPtr<GsfOutput> child(gsf_outfile_new_child(ole.get(), stream.name.c_str(), FALSE));
            ok = ok && child && gsf_output_write(child.get(), stream.data.size(), stream.data.data());
            ok = ok && child && gsf_output_close(child.get());
        }
        // The container is closed even after a child failed, and ok keeps that earlier failure, so
        // one bad stream still fails the whole write.
        ok = gsf_output_close(GSF_OUTPUT(ole.get())) && ok;
    }
    // The sink outlives the container's scope because its bytes are complete only once the
    // container is closed; they are copied into file before sink is released.
    const gsf_off_t size = gsf_output_size(sink.get());
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    if (!ok || size <= 0 || bytes == nullptr) return false;
    file.assign(bytes, bytes + size);
    return true;
}
