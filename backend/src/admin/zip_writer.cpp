/*
 * Builds a ZIP archive with libzip. Entries are first registered as sources, and their data is
 * read and compressed only when the archive is closed, so buffers and files must stay unchanged
 * until then. An error after opening discards the archive, removes the target and reaches the
 * caller as an exception.
 */
#include "admin/zip_writer.hpp"

#include <zip.h>

#include <stdexcept>

namespace zorvel::admin {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(zip_t* archive, const std::string& what) {
    // Copied into a string because libzip's text belongs to the archive, which the caller discards
    // while the exception travels.
    const std::string error = archive ? zip_strerror(archive) : "";
    throw std::runtime_error(what + (error.empty() ? "" : " : " + error));
}

}  // namespace

void write_zip(const fs::path& target, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const std::string text = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw std::runtime_error("création de l'archive impossible : " + text);
    }
    try {
        for (const auto& entry : entries) {
            zip_source_t* source = nullptr;
            if (const auto* bytes = std::get_if<std::string>(&entry.content)) {
                // ZIP_SOURCE_BUFFER without freeing: the entries outlive zip_close below.
                source = zip_source_buffer(archive, bytes->data(), bytes->size(), 0);
            } else {
                source = zip_source_file(archive, std::get<fs::path>(entry.content).c_str(), 0, 0);  // 0: to the end of the file
            }
            if (!source) fail(archive, "entrée " + entry.name);
            const auto index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                // zip_file_add takes ownership of the source only on success.
                zip_source_free(source);
                fail(archive, "entrée " + entry.name);
            }
            if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0)
                fail(archive, "compression de " + entry.name);
        }
        if (zip_close(archive) != 0) fail(archive, "écriture de l'archive");
    } catch (...) {
        // A failed zip_close leaves the handle open, so discarding is valid here too.
        zip_discard(archive);
        // Keeps a failed removal from replacing the original exception.
        std::error_code ignored;
        fs::remove(target, ignored);
        throw;
    }
}

}  // namespace zorvel::admin
