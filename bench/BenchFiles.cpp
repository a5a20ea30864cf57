#include "BenchFiles.h"

#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace bench {

namespace {

// Vehicle records, the kind of export the program pushes; varied enough that lines differ.
std::string vehicleRecord(std::uint64_t id, bool pretty) {
    static constexpr const char* kMakes[] = {"Renault",    "Peugeot", "Citroen", "Dacia",
                                             "Volkswagen", "Toyota",  "Skoda"};
    static constexpr const char* kModels[] = {"Clio", "308",   "C3",     "Sandero",
                                              "Golf", "Yaris", "Octavia"};
    static constexpr const char* kFuels[] = {"diesel", "essence", "hybride", "electrique"};
    const std::uint64_t mix = id * 2654435761u;
    const std::string vin = "VF1" + std::to_string(10000000000000ULL + mix % 89999999999999ULL);
    const std::pair<const char*, std::string> fields[] = {
        {"id", std::to_string(id)},
        {"vin", "\"" + vin + "\""},
        {"make", std::string("\"") + kMakes[mix % 7] + "\""},
        {"model", std::string("\"") + kModels[(mix >> 3) % 7] + "\""},
        {"year", std::to_string(2008 + (mix >> 5) % 17)},
        {"km", std::to_string((mix >> 7) % 250000)},
        {"price", std::to_string(2000 + (mix >> 11) % 48000)},
        {"fuel", std::string("\"") + kFuels[(mix >> 13) % 4] + "\""},
    };
    std::string out = pretty ? "  {\r\n" : "{";
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const bool last = i + 1 == std::size(fields);
        out.append(pretty ? "    \"" : "\"").append(fields[i].first);
        out.append(pretty ? "\": " : "\":").append(fields[i].second);
        if (!last) {
            out.push_back(',');
        }
        if (pretty) {
            out.append("\r\n");
        }
    }
    out += pretty ? "  }" : "}";
    return out;
}

}  // namespace

TestFile writeJsonFile(const fs::path& path, std::string label, std::uint64_t targetSize,
                       bool pretty) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string chunk;
    std::uint64_t written = 0;
    const auto flush = [&] {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        written += chunk.size();
        chunk.clear();
    };
    chunk = pretty ? "[\r\n" : "[";
    const std::string separator = pretty ? ",\r\n" : ",";
    for (std::uint64_t id = 1;; ++id) {
        chunk += vehicleRecord(id, pretty);
        if (written + chunk.size() + 300 >= targetSize) {
            break;
        }
        chunk += separator;
        if (chunk.size() >= (1u << 20)) {
            flush();
        }
    }
    chunk += pretty ? "\r\n]\r\n" : "]";
    flush();
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }

    TestFile file{
        std::move(label), path, fs::file_size(path), 0, targetSize > kSmallSize, path, 0, path};
    // The body as the JSON post sends it, written beside: the floor's steps write and send it.
    if (pretty) {
        file.flatPath = path;
        file.flatPath.replace_extension(".flat");
    }
    std::ifstream in(path, std::ios::binary);
    std::ofstream flat;
    if (pretty) {
        flat.open(file.flatPath, std::ios::binary | std::ios::trunc);
    }
    std::vector<char> buffer(1 << 20);
    std::vector<char> kept(1 << 20);
    char lastByte = '\n';
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount()) {
        std::size_t keptBytes = 0;
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            const char c = buffer[static_cast<std::size_t>(i)];
            file.lines += c == '\n';
            if (c != '\n' && c != '\r') {
                kept[keptBytes++] = c;
            }
        }
        file.flatSize += keptBytes;
        if (pretty) {
            flat.write(kept.data(), static_cast<std::streamsize>(keptBytes));
        }
        if (in.gcount() > 0) {
            lastByte = buffer[static_cast<std::size_t>(in.gcount() - 1)];
        }
    }
    if (pretty && !flat) {
        throw std::runtime_error("cannot write " + file.flatPath.string());
    }
    // A text that does not end with a line break has one more line.
    file.lines += lastByte != '\n' && file.size > 0;
    return file;
}

TestFile writeMarkedCopy(const TestFile& source, const fs::path& path, std::string label,
                         bool utf16) {
    std::ifstream in(source.path, std::ios::binary);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(utf16 ? "\xFF\xFE" : "\xEF\xBB\xBF", utf16 ? 2 : 3);
    std::vector<char> buffer(1 << 20);
    std::vector<char> wide(2 << 20, '\0');
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount()) {
        const auto got = static_cast<std::size_t>(in.gcount());
        if (!utf16) {
            out.write(buffer.data(), static_cast<std::streamsize>(got));
            continue;
        }
        for (std::size_t i = 0; i < got; ++i) {
            wide[2 * i] = buffer[i];
        }
        out.write(wide.data(), static_cast<std::streamsize>(2 * got));
    }
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    TestFile file = source;
    file.label = std::move(label);
    file.path = path;
    file.size = fs::file_size(path);
    return file;
}

}  // namespace bench
