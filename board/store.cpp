#include "board/store.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string hex;
    char two[3];
    for (unsigned char b : digest) std::snprintf(two, sizeof two, "%02x", b), hex += two;
    return hex;
}

bool IsPostgresUri(const std::string& where) {
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

std::string Redacted(const std::string& where) {
    if (!IsPostgresUri(where)) return where;
    std::string said = where;
    // scheme://user:password@host/...
    const size_t start = said.find("://") + 3;
    const size_t at = said.find('@', start);
    const size_t colon = said.find(':', start);
    if (at != std::string::npos && colon != std::string::npos && colon < at)
        said = said.substr(0, colon + 1) + "***" + said.substr(at);
    // ...?password=...&...
    for (size_t p = said.find("password="); p != std::string::npos;
         p = said.find("password=", p + 1)) {
        const size_t end = std::min(said.find('&', p), said.size());
        said = said.substr(0, p + 9) + "***" + said.substr(end);
    }
    return said;
}

std::vector<std::pair<std::string, int64_t>>
CountsByCode(const std::vector<std::pair<std::string, int64_t>>& found) {
    std::vector<std::pair<std::string, int64_t>> all;
    for (const UnrankedReason& r : kUnranked) {
        int64_t n = 0;
        for (const auto& [code, count] : found)
            if (code == r.code) n += count;
        all.emplace_back(r.code, n);
    }
    return all;
}
