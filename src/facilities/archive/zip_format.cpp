#include "facilities/archive/zip_format.h"

namespace marvis::zip {

DosDateTime ToDosDateTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  if (local.tm_year < 80) return {static_cast<uint16_t>(1 << 5 | 1), 0};  // 1980-01-01 00:00
  DosDateTime dos;
  dos.date =
      static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  dos.time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  return dos;
}

std::time_t FromDosDateTime(DosDateTime dos) {
  std::tm local{};
  local.tm_year = (dos.date >> 9) + 80;
  local.tm_mon = ((dos.date >> 5) & 0x0F) - 1;
  local.tm_mday = dos.date & 0x1F;
  local.tm_hour = dos.time >> 11;
  local.tm_min = (dos.time >> 5) & 0x3F;
  local.tm_sec = (dos.time & 0x1F) * 2;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

}  // namespace marvis::zip
