/*
 * Maps each ZipMessage to a native code and a format, and builds the exception text from them.
 * MessageText fills the format's "%s" markers in order with the given subjects, FullText appends
 * the native code, and the constructors pass that text to std::runtime_error while keeping the
 * message and its code for callers.
 */
#include "facilities/archive/zip_error.h"

#include <cstdio>

namespace marvis {
namespace {

struct MessageInfo {
  int native_code;
  const char* format;  // "%s" stands for the subject
};

// ArchiveNotFound and EntryNotFound share one text and differ only in code (12 against 15), so
// callers tell them apart by NativeCode; a value outside the enumerators reaches the code 0
// fallback.
MessageInfo InfoOf(ZipMessage message) {
  switch (message) {
    case ZipMessage::BlankFileName:
      return {10, "File name is blank. Specify appropriate file name"};
    case ZipMessage::ArchiveNotFound:
      return {12, "File \"%s\" not found"};
    case ZipMessage::EntryNotFound:
      return {15, "File \"%s\" not found"};
    case ZipMessage::DamagedEntry:
      return {8, "Invalid size or check sum of file or unsupported compression format"};
    case ZipMessage::Deflate64NotSupported:
      return {55, "Deflate64 compression method is not supported"};
    case ZipMessage::CannotCreateFile:
      return {19, "Cannot create file \"%s\""};
    case ZipMessage::CannotCreateDirectory:
      return {20, "Cannot create directory \"%s\""};
    case ZipMessage::CannotOpenArchive:
      return {3, "Cannot open file \"%s\""};
    case ZipMessage::DamagedArchive:
      return {4, "Archive file \"%s\" is damaged or is not a ZIP archive"};
    case ZipMessage::ArchiveNotOpen:
      return {5, "Archive is not open"};
    case ZipMessage::CannotWriteFile:
      return {21, "Cannot write file \"%s\""};
    case ZipMessage::UnsafeEntryName:
      return {22, "Entry name \"%s\" leads outside the target folder"};
    case ZipMessage::EntryNameTooLong:
      return {23, "Entry name \"%s\" is longer than %s bytes or deeper than %s levels"};
    case ZipMessage::InvalidEntryName:
      return {24, "Entry name \"%s\" holds control characters"};
    case ZipMessage::OverlappingEntry:
      return {25, "Entry \"%s\" overlaps another entry of the archive"};
    case ZipMessage::NotEnoughSpace:
      return {26, "Not enough free space in \"%s\": %s bytes needed, %s bytes free"};
  }
  return {0, "Unknown archive error"};
}

std::string FullText(ZipMessage message, std::initializer_list<std::string_view> subjects) {
  char code[16];
  // Zero-padded to five digits: CannotOpenArchive gives "... - Native error: 00003".
  std::snprintf(code, sizeof code, "%05d", InfoOf(message).native_code);
  return EZipError::MessageText(message, subjects) + " - Native error: " + code;
}

}  // namespace

// The default empty subject still fills the first "%s", so ArchiveNotFound without a subject reads
// File "" not found.
EZipError::EZipError(ZipMessage message, std::string_view subject)
    : EZipError(message, {subject}) {}

EZipError::EZipError(ZipMessage message, std::initializer_list<std::string_view> subjects)
    : std::runtime_error(FullText(message, subjects)),
      message_(message),
      native_code_(InfoOf(message).native_code) {}

int EZipError::NativeCodeOf(ZipMessage message) {
  return InfoOf(message).native_code;
}

std::string EZipError::MessageText(ZipMessage message, std::string_view subject) {
  return MessageText(message, {subject});
}

std::string EZipError::MessageText(ZipMessage message,
                                   std::initializer_list<std::string_view> subjects) {
  std::string text = InfoOf(message).format;
  size_t at = 0;
  for (std::string_view subject : subjects) {
    // The search starts after the last subject put in, so markers are filled left to right.
    at = text.find("%s", at);
    // Subjects beyond the format's markers are dropped; with fewer subjects than markers, the rest
    // stay as a literal "%s", as in EntryNameTooLong given only {"a.txt"}.
    if (at == std::string::npos) break;
    text.replace(at, 2, subject);
    at += subject.size();  // a subject holding "%s" is not filled in again
  }
  return text;
}

}  // namespace marvis
