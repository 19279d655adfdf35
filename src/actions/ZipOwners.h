#pragma once
// The owner of a miniz archive, beside the other owners (core/Owners.h) but here, with the only
// layer that links miniz.

#define MINIZ_NO_ZLIB_COMPATIBLE_NAMES
#include "miniz.h"

// Owns an mz_zip_archive from its init on: mz_zip_reader_end or mz_zip_writer_end, whichever mode
// it is in when it goes, so a reader turned into a writer is ended as the writer it has become. An
// archive whose init failed is left ended by miniz and needs nothing. Neither copied nor moved:
// miniz and the file callbacks keep its address.
class ZipArchiveOwner {
  public:
    ZipArchiveOwner() = default;
    ~ZipArchiveOwner() { End(); }
    ZipArchiveOwner(const ZipArchiveOwner&) = delete;
    ZipArchiveOwner& operator=(const ZipArchiveOwner&) = delete;

    mz_zip_archive* get() { return &zip_; }
    mz_zip_archive& operator*() { return zip_; }
    mz_zip_archive* operator->() { return &zip_; }

    // Ends the archive now. True when it was not open or miniz ended it cleanly (a writer's end
    // reports failures of its own).
    bool End() {
        if (zip_.m_zip_mode == MZ_ZIP_MODE_INVALID) {
            return true;
        }
        return mz_zip_end(&zip_) != MZ_FALSE;
    }

  private:
    mz_zip_archive zip_{};
};
