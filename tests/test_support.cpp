#include "tests/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "formatter/process_file.h"

#if defined(KEMPT_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

bool NoLeaks() {
#if defined(KEMPT_LEAK_CHECK)
    return __lsan_do_recoverable_leak_check() == 0;
#else
    return true;
#endif
}

const char* KindName(DataTypes kind) {
    switch (kind) {
        case CComment:
            return "CComment";
        case CppComment:
            return "CppComment";
        case Code:
            return "Code";
        case OBrace:
            return "OBrace";
        case CBrace:
            return "CBrace";
        case BlankLine:
            return "BlankLine";
    }
    return "?";
}

std::string DescribePiece(const InputStruct& piece, const std::string& text) {
    std::string out = KindName(piece.dataType);
    if (piece.attrib == True) {
        out += " attrib";
    }
    if (piece.opaque == True) {
        out += " opaque";
    }
    if (piece.verbatim == True) {
        out += " verbatim";
    }
    return out + " «" + text + "»";
}

std::string DescribePieces(const QueueList& queue) {
    std::string out;
    for (std::int32_t i = 1; i <= queue.status(); ++i) {
        const auto* pPiece = static_cast<const InputStruct*>(queue.peek(i));
        out += DescribePiece(*pPiece, pPiece->pData) + "\n";
    }
    return out;
}

std::string DescribeLines(const QueueList& queue) {
    std::string out;
    for (std::int32_t i = 1; i <= queue.status(); ++i) {
        const auto* pLine = static_cast<const OutputStruct*>(queue.peek(i));
        out += "indent " + std::to_string(pLine->indentSpace);
        if (pLine->pCode != nullptr) {
            out += " code «" + std::string(pLine->pCode) + "»";
        }
        if (pLine->pBrace != nullptr) {
            out += " brace «" + std::string(pLine->pBrace) + "»";
        }
        out += " filler " + std::to_string(pLine->filler);
        if (pLine->pComment != nullptr) {
            out += " comment «" + std::string(pLine->pComment) + "»";
        }
        out += "\n";
    }
    return out;
}

char* HeapText(const char* pText) {
    if (pText == nullptr) {
        return nullptr;
    }
    const std::size_t length = std::strlen(pText);
    char* pCopy = new char[length + 1];
    std::memcpy(pCopy, pText, length + 1);
    return pCopy;
}

char* HeapText(const std::string& text) {
    char* pCopy = new char[text.size() + 1];
    std::memcpy(pCopy, text.data(), text.size());
    pCopy[text.size()] = '\0';
    return pCopy;
}

Config quietConfig() {
    Config config;
    SetCommandLineDefaults(config);
    config.programOutput = False;
    return config;
}

std::string formatText(const Config& config, std::string_view input, std::int16_t* pResult) {
    std::FILE* pIn = std::tmpfile();
    if (pIn == nullptr) {
        ADD_FAILURE() << "tmpfile failed";
        return {};
    }
    if (!input.empty()) {
        std::fwrite(input.data(), 1, input.size(), pIn);
    }
    std::rewind(pIn);
    char* pBuffer = nullptr;
    std::size_t size = 0;
    std::FILE* pOut = open_memstream(&pBuffer, &size);
    std::int16_t result = ProcessFile(pIn, pOut, config);
    std::fclose(pOut);
    std::fclose(pIn);
    std::string output(pBuffer, size);
    std::free(pBuffer);
    if (pResult != nullptr) {
        *pResult = result;
    }
    return output;
}

void expectFormat(const char* file, int line, const Config& config, std::string_view input,
                  std::string_view expected) {
    std::int16_t result = 0;
    std::string actual = formatText(config, input, &result);
    if (actual != expected || result != 0) {
        ADD_FAILURE_AT(file, line)
            << "result " << result << "\n  input:    " << visible(input)
            << "\n  expected: " << visible(expected) << "\n  actual:   " << visible(actual);
    }
}

std::string visible(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

ProgramRun runProgram(const std::string& path, const std::vector<std::string>& args,
                      std::string_view input, const std::string& cwd) {
    ProgramRun run;
    // Input goes through a temporary file so a large input cannot dead-lock
    // against a child that writes before it reads.
    std::FILE* pIn = std::tmpfile();
    if (!input.empty()) {
        std::fwrite(input.data(), 1, input.size(), pIn);
    }
    std::fflush(pIn);
    std::rewind(pIn);
    int outPipe[2];
    if (pipe(outPipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        std::fclose(pIn);
        return run;
    }
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        dup2(fileno(pIn), 0);
        dup2(outPipe[1], 1);
        close(outPipe[0]);
        close(outPipe[1]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            _exit(127);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    char buffer[65536];
    ssize_t got;
    while ((got = read(outPipe[0], buffer, sizeof buffer)) > 0) {
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(outPipe[0]);
    std::fclose(pIn);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string kemptcppPath() {
    return KEMPTCPP_PATH;
}
std::string crlfixPath() {
    return CRLFIX_PATH;
}

TempDir::TempDir() {
    const char* pBase = std::getenv("TMPDIR");
    std::string pattern = std::string(pBase != nullptr ? pBase : "/tmp") + "/kempt-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
    }
    dirPath = name.data();
}

TempDir::~TempDir() {
    std::string command = "rm -rf '" + dirPath + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "could not remove %s\n", dirPath.c_str());
    }
}

void TempDir::write(const std::string& name, std::string_view bytes) const {
    writeFileBytes(file(name), bytes);
}

std::string TempDir::read(const std::string& name) const {
    return readFileBytes(file(name));
}

bool TempDir::exists(const std::string& name) const {
    struct stat info;
    return stat(file(name).c_str(), &info) == 0;
}

std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> filesIn(const std::string& path) {
    std::vector<std::string> names;
    DIR* pFolder = opendir(path.c_str());
    if (pFolder == nullptr) {
        ADD_FAILURE() << "cannot list " << path;
        return names;
    }
    while (dirent* pEntry = readdir(pFolder)) {
        std::string name = pEntry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(pFolder);
    std::sort(names.begin(), names.end());
    return names;
}

void writeFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

StandardOutputTo::StandardOutputTo(const std::string& path) {
    std::fflush(stdout);
    savedOutput = dup(1);
    const int redirected = open(path.c_str(), O_WRONLY);
    if (savedOutput < 0 || redirected < 0) {
        ADD_FAILURE() << "cannot send standard output to " << path;
        return;
    }
    dup2(redirected, 1);
    close(redirected);
}

StandardOutputTo::~StandardOutputTo() {
    if (savedOutput >= 0) {
        std::fflush(stdout);
        dup2(savedOutput, 1);
        close(savedOutput);
    }
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
    pSavedHandler = std::signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, pSavedHandler);
}
