#include "mqtt/MqttAddress.h"

#include <gtest/gtest.h>

namespace lumvaris::mqtt {
namespace {

TEST(MqttAddress, EachFormReadsAsItsBrokerOrGivesItsMessage) {
    struct Case {
        const char* url;
        const char* parsed;   // scheme, user, server, prefix; empty when refused
        const char* message;  // a part of the message when refused
    };
    const Case cases[] = {
        {"mqtt://broker.example/plc", "mqtt  broker.example:1883 plc", ""},
        {"mqtts://meter@broker.example/utility/plc/north/",
         "mqtts meter broker.example:8883 utility/plc/north", ""},
        {"mqtt://[::1]:1884/plc", "mqtt  [::1]:1884 plc", ""},
        {"mqtts://me%40home@10.0.0.5:8884/%D0%A1%D0%B5%D1%82%D1%8C%201", "mqtts me@home 10.0.0.5:8884 Сеть 1",
         ""},
        {"mqtt://meter:secret@broker.example/plc", "", "«mqtt://meter@broker.example/plc» содержит пароль"},
        {"mqtt://broker.example", "", "не указан префикс"},
        {"mqtt://broker.example/plc/+/x", "", "префикс тем «plc/+/x» не годится"},
        {"mqtt://broker.example/$SYS", "", "не годится"},
        {"mqtt://broker.example/plc%0A", "", "не годится"},
        {"mqtt://broker.example/plc?qos=2", "", "ничего не должно быть"},
        {"mqtt:///plc", "", "не указан сервер"},
        {"mqtt://broker.example:0/plc", "", "порт 0"},
        {"http://broker.example/plc", "", "«http://broker.example/plc» не распознан. Ожидается mqtt://"},
        {" ", "", "не указан"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        MqttAddress address;
        QString error;
        const bool ok = ParseMqttUrl(QString::fromUtf8(c.url), address, error);
        QString parsed;
        if (ok) {
            parsed = QStringLiteral("%1 %2 %3 %4")
                         .arg(address.Tls ? "mqtts" : "mqtt", address.User, address.Server(), address.Prefix);
        }
        EXPECT_EQ(parsed.toStdString(), c.parsed);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
        EXPECT_FALSE(error.contains(QLatin1String("secret"))) << error.toStdString();
        EXPECT_EQ(ok, error.isEmpty());
    }
}

}  // namespace
}  // namespace lumvaris::mqtt
