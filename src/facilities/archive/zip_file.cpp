#include "facilities/archive/zip_file.h"

#include "facilities/archive/stdat_password.h"

namespace marvis {

TZipFile::TZipFile(const std::filesystem::path& archive_path)
    : archiver_(std::make_unique<TZipArchiver>()) {
  archiver_->FileName = archive_path;
  archiver_->Password = BuildStdatPassword();
  archiver_->OpenArchive(TFileOpenMode::ReadDenyNone);
}

TZipFile::~TZipFile() {
  archiver_->CloseArchive();
}

bool TZipFile::ReadEntry(std::string_view name, platform::MemoryStream& stream) {
  try {
    (void)archiver_->ExtractToStream(name, stream);
    stream.SetPosition(0);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace marvis
