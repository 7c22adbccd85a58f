// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Modal questions asked on this computer only, and the folder and file choosers, behind
// interfaces so that tests answer them without a window.

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace Corvelane::Ui {

enum class AlertStyle { Warning, Critical };

class Alert {
public:
    virtual ~Alert() = default;
    // The index of the button chosen, counted from 0.
    virtual int run(AlertStyle style, const std::string& title, const std::string& text,
                    const std::vector<std::string>& buttons) = 0;
};

class OpenPanel {
public:
    virtual ~OpenPanel() = default;
    // Folders the user chose, several at once; empty when cancelled.
    virtual std::vector<std::string> chooseFolders(const std::string& title) = 0;
    // A file to write, of the type `fileType` (the suffix, added when the name has none; new
    // folders may be made); empty when cancelled.
    virtual std::string chooseNewFile(const std::string& title, const std::string& fileType) = 0;
    // One existing file of the type `fileType`; empty when cancelled.
    virtual std::string chooseFile(const std::string& title, const std::string& fileType) = 0;
    // One existing picture file of the kinds the picture layer decodes (JPEG, PNG, GIF, WebP,
    // BMP, TIFF), folders not chosen; empty when cancelled.
    virtual std::string chooseImage(const std::string& title) = 0;
    // Playlist files (M3U, M3U8) to read, several at once, folders not chosen; empty when
    // cancelled.
    virtual std::vector<std::string> choosePlaylistFiles(const std::string& title)
    {
        (void)title;
        return {};
    }
    // A playlist file to write under `proposedName`, with the export's two options as the user
    // leaves them: track paths relative to the file's folder, and the playlist's picture
    // written in. An empty path when cancelled.
    struct PlaylistExport {
        std::string path;
        bool relativePaths = false;
        bool withImage = true;
    };
    virtual PlaylistExport choosePlaylistExport(const std::string& title, const std::string& proposedName,
                                                PlaylistExport options)
    {
        (void)title, (void)proposedName;
        options.path.clear();
        return options;
    }
};

// The name filters of the image chooser, one entry listing every picture suffix.
std::vector<std::string> imageNameFilters();

// The real ones, modal over `parent` (may be null).
std::unique_ptr<Alert> makeMessageBoxAlert(QWidget* parent);
std::unique_ptr<OpenPanel> makeFolderDialogOpenPanel(QWidget* parent);

// Tests: every question recorded; the answer given in advance.
class FakeAlert final : public Alert {
public:
    int run(AlertStyle, const std::string& title, const std::string& text, const std::vector<std::string>&) override
    {
        asked.push_back(title + ": " + text);
        return answer;
    }
    std::vector<std::string> asked;
    int answer = 0;
};

class FakeOpenPanel final : public OpenPanel {
public:
    std::vector<std::string> chooseFolders(const std::string& title) override
    {
        asked.push_back(title);
        return folders;
    }
    std::string chooseNewFile(const std::string& title, const std::string& fileType) override
    {
        asked.push_back(title + " (" + fileType + ")");
        return file;
    }
    std::string chooseFile(const std::string& title, const std::string& fileType) override
    {
        asked.push_back(title + " (" + fileType + ")");
        return file;
    }
    std::string chooseImage(const std::string& title) override
    {
        asked.push_back(title + " (image)");
        return file;
    }
    std::vector<std::string> asked;
    std::vector<std::string> folders;
    std::string file;
};

}  // namespace Corvelane::Ui
