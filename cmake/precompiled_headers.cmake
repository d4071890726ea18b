# The headers every translation unit of a target would otherwise parse again: Qt, QCoro, nlohmann,
# and where a target uses them gRPC/protobuf, widgets, cpp-httplib and GoogleTest.
set(KAVRIN_PCH_STD <algorithm> <array> <chrono> <coroutine> <functional> <memory> <optional> <span>
  <stdexcept> <string> <string_view> <utility> <vector>)
set(KAVRIN_PCH_CORE <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash>
  <QList> <QObject> <QPointer> <QProcess> <QRegularExpression> <QSet> <QString> <QStringList>
  <QTimer> <QUrl> <QVariant> <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest>
  <QCoroTask> <QCoroTimer> <QCoroNetworkReply> <QCoroProcess> <QCoroSignal> <nlohmann/json.hpp>)
set(KAVRIN_PCH_GRPC <grpcpp/grpcpp.h> <google/protobuf/message.h>)
set(KAVRIN_PCH_WIDGETS <QApplication> <QColor> <QDialog> <QEvent> <QHBoxLayout> <QIcon> <QKeyEvent>
  <QLabel> <QMenu> <QMouseEvent> <QPainter> <QPainterPath> <QVBoxLayout> <QWidget>)
set(KAVRIN_PCH_HTTP <httplib.h>)
set(KAVRIN_PCH_TEST <gtest/gtest.h> <gmock/gmock.h> <QTemporaryDir> <QTest> <QSignalSpy>)

# kavrin_precompile(<target> [GRPC] [WIDGETS] [HTTP] [TEST] [REUSE_FROM <target>]): precompiles the
# heavy headers for <target>, or takes them from another target built with the same flags.
function(kavrin_precompile target)
  if(NOT KAVRIN_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "GRPC;WIDGETS;HTTP;TEST" "REUSE_FROM" "" ${ARGN})
  if(ARG_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE_FROM})
    return()
  endif()
  set(headers ${KAVRIN_PCH_STD} ${KAVRIN_PCH_CORE})
  foreach(kind GRPC WIDGETS HTTP TEST)
    if(ARG_${kind})
      list(APPEND headers ${KAVRIN_PCH_${kind}})
    endif()
  endforeach()
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
