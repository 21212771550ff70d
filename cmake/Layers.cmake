# The layer table of docs/layers.md as libraries (cmake/LayerLibrary.cmake): each folder links
# the folders its row names, PUBLIC where its headers include them.
include(${CMAKE_CURRENT_LIST_DIR}/LayerLibrary.cmake)

# The logic: no GTK, WebKit, X11 or curl headers, so unit tests link it with fakes.
zuroru_layer(base)
target_link_libraries(zuroru_base PUBLIC nlohmann_json::nlohmann_json ICU::uc ICU::i18n
  PkgConfig::GLIB Threads::Threads)
target_compile_definitions(zuroru_base PUBLIC ZURORU_DEFAULT_APP_ID="${ZURORU_APP_ID}")
zuroru_layer(platform PUBLIC base)
zuroru_layer(core PUBLIC base platform)
zuroru_layer(server PUBLIC base platform PRIVATE core)
zuroru_layer(account PUBLIC base server PRIVATE platform core)
zuroru_layer(watcher PUBLIC base platform server PRIVATE core)
zuroru_layer(device PUBLIC base platform core server)
zuroru_layer(web PUBLIC base core PRIVATE server account)
zuroru_layer(desktopapps PUBLIC base platform core)
zuroru_layer(ask PUBLIC base core PRIVATE platform)
target_link_libraries(zuroru_ask PRIVATE PkgConfig::CMARK)
zuroru_layer(menus PUBLIC base platform core PRIVATE desktopapps)
zuroru_layer(app PUBLIC base core PRIVATE platform server watcher desktopapps ask menus)

# The injected page scripts, embedded as text in the library of the folder that injects them.
include(${CMAKE_CURRENT_LIST_DIR}/EmbedText.cmake)
zuroru_embed_scripts(zuroru_web web embeddedText)  # web/EmbeddedText.h
zuroru_embed_scripts(zuroru_desktopapps desktopapps macAppsEmbeddedText)  # desktopapps/EmbeddedText.h

set(ZURORU_LOGIC_LAYERS zuroru_base zuroru_platform zuroru_core zuroru_server zuroru_account
  zuroru_watcher zuroru_device zuroru_web zuroru_desktopapps zuroru_ask zuroru_menus zuroru_app)
# Every logic source in one list, for the fuzzing build that compiles them again (fuzz/).
set(LOGIC_SOURCES "")
foreach(layer IN LISTS ZURORU_LOGIC_LAYERS)
  get_target_property(layer_sources ${layer} SOURCES)
  list(APPEND LOGIC_SOURCES ${layer_sources})
endforeach()
# The whole logic under one name, for the tests, benchmarks and fuzz replays.
add_library(zuroru_logic INTERFACE)
target_link_libraries(zuroru_logic INTERFACE ${ZURORU_LOGIC_LAYERS})

# The Linux adapters and the toolkit glue. The PipeWire stream client is a folder of its own
# (no GLib, no GTK), so the unit tests can link its pixel handling alone.
zuroru_layer(linux/adapters/pipewire PUBLIC base platform)
target_link_libraries(zuroru_pipewire PRIVATE PkgConfig::PIPEWIRE)
zuroru_layer(linux/adapters PUBLIC base platform PRIVATE linux/adapters/pipewire
  EXCLUDE "/src/linux/adapters/pipewire/")
target_link_libraries(zuroru_adapters PUBLIC PkgConfig::GTK PkgConfig::SECRET PkgConfig::ATSPI
  CURL::libcurl X11::X11 X11::Xtst X11::XRes PkgConfig::XCB ${KEYBINDER_LINK_LIBRARIES}
  PkgConfig::PORTAL PkgConfig::XKBCOMMON)
zuroru_layer(linux/shell PUBLIC base platform core web desktopapps ask menus app linux/adapters
  EXCLUDE "/src/linux/shell/web/extension/")  # the extension is a module of its own
target_link_libraries(zuroru_shell PUBLIC PkgConfig::GTK PkgConfig::WEBKIT
  ${APPINDICATOR_LINK_LIBRARIES})
# The hot-key and tray headers only where they are used.
set_source_files_properties(src/linux/adapters/x11/KeybinderHotKeys.cpp PROPERTIES
  INCLUDE_DIRECTORIES "${KEYBINDER_INCLUDE_DIRS}")
set_source_files_properties(src/linux/shell/menus/GtkTray.cpp PROPERTIES
  INCLUDE_DIRECTORIES "${APPINDICATOR_INCLUDE_DIRS}")

# Everything under one name, for the integration and gui tests and the benchmarks.
add_library(zuroru_linux INTERFACE)
target_link_libraries(zuroru_linux INTERFACE zuroru_logic zuroru_adapters zuroru_shell)
