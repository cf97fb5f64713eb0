// The archive facility's error type: a message index, the native code and the full text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace marvis {

// Every message the facility can raise. The value is the message index an error carries.
enum class ZipMessage : int {
  BlankFileName,          // native 10
  ArchiveNotFound,        // native 12
  EntryNotFound,          // native 15
  DamagedEntry,           // native 8
  Deflate64NotSupported,  // native 55
  CannotCreateFile,       // native 19
  CannotCreateDirectory,  // native 20
  // Situations the facility must report that have no message of their own elsewhere.
  CannotOpenArchive,  // native 3: the file exists but cannot be opened (permissions, a folder)
  DamagedArchive,     // native 4: no readable central directory (truncated, garbage)
  ArchiveNotOpen,     // native 5: an operation that needs an open archive
  CannotWriteFile,    // native 21: writing an extracted file failed (disk full, I/O error)
  UnsafeEntryName,    // native 22: an entry name that would leave the target folder
  EntryNameTooLong,   // native 23: a name longer or deeper than any package needs
  InvalidEntryName,   // native 24: a name with control characters (NUL included)
  OverlappingEntry,   // native 25: an entry whose bytes are also another entry's
  NotEnoughSpace,     // native 26: the files would not fit on the target's file system
};

class EZipError : public std::runtime_error {
 public:
  // `subject` replaces the "%s" of messages that name a file or an entry; a message with
  // several "%s" takes one subject for each, in order.
  EZipError(ZipMessage message, std::string_view subject = {});
  EZipError(ZipMessage message, std::initializer_list<std::string_view> subjects);

  int MessageIndex() const { return static_cast<int>(message_); }
  ZipMessage Message() const { return message_; }
  int NativeCode() const { return native_code_; }
  // The entry the failure concerns, in display form (zip::DisplayName), or empty when the
  // failure is not about one entry. The text of the message stays as it is.
  const std::string& Entry() const { return entry_; }
  void SetEntry(std::string entry) { entry_ = std::move(entry); }

  static int NativeCodeOf(ZipMessage message);
  // The message text with the subject filled in, without the native code suffix.
  static std::string MessageText(ZipMessage message, std::string_view subject);
  static std::string MessageText(ZipMessage message,
                                 std::initializer_list<std::string_view> subjects);

 private:
  ZipMessage message_;
  int native_code_;
  std::string entry_;
};

}  // namespace marvis
