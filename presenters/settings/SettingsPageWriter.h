// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a settings page: one compact JSON array of settings items, each an object whose
// first key is "type". The shared item kinds have their own writers, which leave out the
// optional keys as every page does; a page's own kinds are written key by key. The texts
// given are already localised.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Settings {

class SettingsPageWriter {
public:
    // `expectedBytes`: room reserved at the start, such as the size of the page last written,
    // so that a long page is not copied again each time it outgrows its buffer.
    explicit SettingsPageWriter(std::size_t expectedBytes = 4096);
    ~SettingsPageWriter();
    SettingsPageWriter(const SettingsPageWriter&) = delete;
    SettingsPageWriter& operator=(const SettingsPageWriter&) = delete;

    // "helptext" only when it is not empty.
    void pageHeader(const std::string& name, const std::string& help = {});
    void title(const std::string& name, const std::string& help = {});
    void subtitle(const std::string& name);
    // "reloadId" only when it is not empty.
    void info(const std::string& name, const std::string& reloadId = {});
    // The confirmation pair only when both texts are non-empty.
    void boolean(const std::string& name, const std::string& settingId, bool on, bool enabled = true,
                 const std::string& confirmationText = {}, const std::string& confirmationButton = {});
    void enumeration(const std::string& name, const std::string& settingId, const std::vector<std::string>& values,
                     int selected, bool enabled = true, const std::string& confirmationText = {},
                     const std::string& confirmationButton = {});
    void action(const std::string& name, const std::string& actionId, const std::string& text = {},
                bool enabled = true, const std::string& confirmationText = {},
                const std::string& confirmationButton = {});

    // The three numbers as integers truncated toward zero when isInt, else as reals.
    void slider(const std::string& settingId, bool isInt, const std::string& text, bool enabled, double minimum,
                double maximum, double current);
    void stepper(const std::string& minusActionId, const std::string& plusActionId, const std::string& text,
                 bool enabled);

    // A page's own kind, key by key: begin, then keys and values, then end.
    void beginItem(const std::string& type);
    void key(const std::string& name);
    void value(const std::string& text);
    void flag(bool on);
    void real(double number);
    void beginArray();
    void endArray();
    void beginObject();
    void endObject();
    void endItem();
    // A value written before as JSON (an item of an earlier page), placed as the next value.
    void raw(const std::string& json);

    // The finished array; it can be taken again.
    std::string document();
    // The finished array, moved out without a copy; the writer is done with after it.
    std::string takeDocument();
    // The items written so far without the array's brackets, moved out to be placed later
    // with raw() (a part of a page kept while what it shows is unchanged); the writer is
    // done with after it.
    std::string takeItems();

private:
    // A page title or a section title: a name and an optional help text.
    void m_heading(const char* type, const std::string& name, const std::string& help);
    void m_confirmation(const std::string& text, const std::string& button);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Settings
