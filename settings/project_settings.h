// ProjectSettings: the settings of each source from the project file beside
// it. A project file is a configuration file named ".kemptcpp"; it holds the
// settings of the sources in its folder and in the folders below it. The
// nearest one in a source's folder or a folder above it counts, up to and
// including the first folder that holds a ".git" entry (the top of a
// repository), or the root. Its settings start from the command line's
// defaults, take its lines in order and then every setting directive of the
// command line on top, so a run can still change a setting for once.
#pragma once

#include <cstdint>

#include "settings/config.h"

// The name a project file has in every folder.
extern const char kProjectFileName[];

class ProjectSettings {
  public:
    // commandLine: the settings the command line made, for sources without a
    // project file. argc and argv: that command line, as ProcessCommandLine
    // took it with result 0; its setting directives go on top of a project
    // file's lines. argv must outlive this object.
    ProjectSettings(const Config& commandLine, int argc, char** argv);
    ~ProjectSettings();
    ProjectSettings(const ProjectSettings&) = delete;
    ProjectSettings& operator=(const ProjectSettings&) = delete;

    enum Found : std::int16_t {
        CommandLine,  // no project file above the source: the command line's settings
        Project,      // a project file's settings, the command line's on top
        Unusable,     // the project file has errors or cannot be read
        NoMemory,     // memory ran out; nothing is known
    };

    // The settings for the source pPath, which need not exist: pSettings
    // (with CommandLine and Project) points at them, and pProjectName at the
    // project file's name as messages show it (below the current folder
    // relative to it, else absolute), null with CommandLine. Both stay valid
    // as long as this object.
    //
    // A project file is read when a source first finds it, and never again:
    // its errors are printed then through MessageSink, each with its line
    // number, and "N Errors In NAME Config File." after them, or "Couldn't
    // Open Config File NAME" when it cannot be read; every later source that
    // finds it gets Unusable again, without a message. What each folder
    // leads to is kept, so a tree costs a look at each of its folders once.
    Found settingsFor(const char* pPath, const Config*& pSettings, const char*& pProjectName);

  private:
    struct ProjectFile;
    struct FolderSlot;

    Found resultOf(std::int32_t project, const Config*& pSettings, const char*& pProjectName);
    // The project file that counts for the resolved folder pFolder, as an
    // index into pProjects, or -1 for none; -2 when memory ran out.
    std::int32_t projectForFolder(char* pFolder);
    std::int32_t readProject(const char* pFolder, std::size_t folderLength);
    FolderSlot* slotFor(const char* pFolder, std::size_t length, std::uint64_t hash);
    bool remember(const char* pFolder, std::size_t length, std::int32_t project);

    Config commandLine;
    int argumentCount;
    char** ppArguments;
    char* pCurrentFolder = nullptr;  // new[], resolved; null when unknown

    ProjectFile** ppProjects = nullptr;  // new[] of new records
    std::int32_t projectCount = 0;
    std::int32_t projectCapacity = 0;

    FolderSlot* pSlots = nullptr;  // new[]: resolved folder -> project, open addressing
    std::size_t slotCount = 0;
    std::size_t slotsUsed = 0;

    // The folder part of the last source, as written, and where it led: the
    // sources of a walk come folder by folder.
    char* pLastFolder = nullptr;  // new[]
    std::int32_t lastProject = -1;
};
