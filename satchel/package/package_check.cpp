#include "package_check.h"

#include <fmt/format.h>
#include <zlib.h>

#include "platform/file_io.h"
#include "platform/satchel_error.h"

namespace {
std::string Shown(const PayloadFile &file) {
  return file.content ? "'" + file.shownName + "'" : Quoted(file.source);
}

[[noreturn]] void Fault(const PackageParts &parts, size_t segment, const PayloadFile &file,
                        const std::string &what) {
  throw SatchelError(
      kExitPackerFault,
      fmt::format("{} would install wrong: its {} data in segment {} {}. This is a fault of "
                  "satchel, not of your files, and no package was written; please report it to "
                  "satchel's developers with this message and, if you can, the file",
                  Shown(file), CodecName(parts), segment, what));
}
}  // namespace

std::string CodecName(const PackageParts &parts) {
  switch (parts.compression) {
    case Compression::kNone:
      return "uncompressed";
    case Compression::kMszip:
      return "MSZIP";
    case Compression::kLzx:
      return fmt::format("LZX:{}", parts.lzxWindowBits);
  }
  return "?";
}

void CheckWrittenCabinets(const PackageBytes &read, const std::vector<SegmentPlace> &segments,
                          const PackageParts &parts, const std::vector<uint32_t> &inputCrcs) {
  SegmentCabinets cabinets(read, segments, parts.password);
  for (uint32_t k = 1; k <= segments.size(); k++) {
    const CabinetPlan &plan = parts.cabinets[k - 1];
    std::vector<CabinetEntry> entries;
    try {
      entries = cabinets.Open(k);
    } catch (const SatchelError &e) {
      if (e.code() != kExitDamagedPackage) throw;
      Fault(parts, k, parts.files[plan.firstFile], fmt::format("cannot be read: {}", e.what()));
    }
    if (entries.size() != plan.fileCount)
      Fault(parts, k, parts.files[plan.firstFile],
            fmt::format("list {} files where {} were packed", entries.size(), plan.fileCount));
    for (size_t i = 0; i < entries.size(); i++) {
      const size_t index = plan.firstFile + i;
      const PayloadFile &file = parts.files[index];
      if (entries[i].storedName != file.storedName || entries[i].size != file.size)
        Fault(parts, k, file, "list another name or size");
      uLong crc = crc32(0, nullptr, 0);
      uint64_t size = 0;
      const ExtractedBytes take = [&](const uint8_t *data, size_t n) {
        crc = crc32_z(crc, data, n);
        size += n;
      };
      try {
        if (!cabinets.CheckBeforeWriting(i, file.shownName))
          Fault(parts, k, file, "continue from another segment");
        cabinets.ExtractInto(i, take, file.shownName);
      } catch (const SatchelError &e) {
        if (e.code() != kExitDamagedPackage) throw;
        Fault(parts, k, file, fmt::format("do not expand ({})", e.what()));
      }
      if (size != file.size || (uint32_t)crc != inputCrcs[index])
        Fault(parts, k, file, "expand to other bytes than the file holds");
    }
  }
}
