#include "presenters/settings/SettingsPageWriter.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdint>
#include <utility>

namespace Corvelane::Settings {

struct SettingsPageWriter::Impl {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer{buffer};
    bool closed = false;
};

SettingsPageWriter::SettingsPageWriter() : m_impl(std::make_unique<Impl>())
{
    m_impl->writer.StartArray();
}

SettingsPageWriter::~SettingsPageWriter() = default;

void SettingsPageWriter::beginItem(const std::string& type)
{
    beginObject();
    key("type");
    value(type);
}

void SettingsPageWriter::key(const std::string& name)
{
    m_impl->writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
}

void SettingsPageWriter::value(const std::string& text)
{
    m_impl->writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void SettingsPageWriter::flag(bool on)
{
    m_impl->writer.Bool(on);
}

void SettingsPageWriter::real(double number)
{
    m_impl->writer.Double(number);
}

void SettingsPageWriter::beginArray()
{
    m_impl->writer.StartArray();
}

void SettingsPageWriter::endArray()
{
    m_impl->writer.EndArray();
}

void SettingsPageWriter::beginObject()
{
    m_impl->writer.StartObject();
}

void SettingsPageWriter::endObject()
{
    m_impl->writer.EndObject();
}

void SettingsPageWriter::endItem()
{
    endObject();
}

void SettingsPageWriter::m_confirmation(const std::string& text, const std::string& button)
{
    if (text.empty() || button.empty())
        return;
    key("confirmationText");
    value(text);
    key("confirmationButton");
    value(button);
}

void SettingsPageWriter::m_heading(const char* type, const std::string& name, const std::string& help)
{
    beginItem(type);
    key("name");
    value(name);
    if (!help.empty()) {
        key("helptext");
        value(help);
    }
    endItem();
}

void SettingsPageWriter::pageHeader(const std::string& name, const std::string& help)
{
    m_heading("pageTitle", name, help);
}

void SettingsPageWriter::title(const std::string& name, const std::string& help)
{
    m_heading("title", name, help);
}

void SettingsPageWriter::subtitle(const std::string& name)
{
    beginItem("subtitle");
    key("name");
    value(name);
    endItem();
}

void SettingsPageWriter::info(const std::string& name, const std::string& reloadId)
{
    beginItem("info");
    if (!reloadId.empty()) {
        key("reloadId");
        value(reloadId);
    }
    key("name");
    value(name);
    endItem();
}

void SettingsPageWriter::boolean(const std::string& name, const std::string& settingId, bool on, bool enabled,
                                 const std::string& confirmationText, const std::string& confirmationButton)
{
    beginItem("boolean");
    key("name");
    value(name);
    key("settingId");
    value(settingId);
    key("boolValue");
    flag(on);
    m_confirmation(confirmationText, confirmationButton);
    key("enabled");
    flag(enabled);
    endItem();
}

void SettingsPageWriter::enumeration(const std::string& name, const std::string& settingId,
                                     const std::vector<std::string>& values, int selected, bool enabled,
                                     const std::string& confirmationText, const std::string& confirmationButton)
{
    beginItem("enum");
    key("name");
    value(name);
    key("settingId");
    value(settingId);
    key("enumValues");
    beginArray();
    for (const auto& choice : values)
        value(choice);
    endArray();
    key("selectedValueIndex");
    m_impl->writer.Int(selected);
    m_confirmation(confirmationText, confirmationButton);
    key("enabled");
    flag(enabled);
    endItem();
}

void SettingsPageWriter::action(const std::string& name, const std::string& actionId, const std::string& text,
                                bool enabled, const std::string& confirmationText,
                                const std::string& confirmationButton)
{
    beginItem("action");
    key("name");
    value(name);
    if (!text.empty()) {
        key("text");
        value(text);
    }
    key("actionId");
    value(actionId);
    m_confirmation(confirmationText, confirmationButton);
    key("enabled");
    flag(enabled);
    endItem();
}

void SettingsPageWriter::slider(const std::string& settingId, bool isInt, const std::string& text, bool enabled,
                                double minimum, double maximum, double current)
{
    beginItem("slider");
    key("settingId");
    value(settingId);
    for (const auto& [name, number] : {std::pair{"minValue", minimum}, {"maxValue", maximum}, {"currentValue", current}}) {
        key(name);
        if (!isInt) real(number);
        else if (std::isfinite(number) && std::fabs(number) < 9.2e18) m_impl->writer.Int64(static_cast<std::int64_t>(number));
        else m_impl->writer.Int64(0);
    }
    key("isInt");
    flag(isInt);
    key("text");
    value(text);
    key("enabled");
    flag(enabled);
    endItem();
}

void SettingsPageWriter::stepper(const std::string& minusActionId, const std::string& plusActionId,
                                 const std::string& text, bool enabled)
{
    beginItem("stepper");
    key("minusActionId");
    value(minusActionId);
    key("plusActionId");
    value(plusActionId);
    key("text");
    value(text);
    key("enabled");
    flag(enabled);
    endItem();
}

std::string SettingsPageWriter::document()
{
    if (!m_impl->closed) {
        m_impl->writer.EndArray();
        m_impl->closed = true;
    }
    return {m_impl->buffer.GetString(), m_impl->buffer.GetSize()};
}

}  // namespace Corvelane::Settings
