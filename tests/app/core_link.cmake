# The app core's link to the service, preferences, wording, openers and signature reader.
velmora_add_test(app_core_link_test
  SOURCES XPCClientTest.cpp PreferenceKeysTest.cpp LinuxWordingTest.cpp OpenersTest.cpp
          SignatureReaderTest.cpp
  LIBS velmora_app_core velmora_app_test_support velmora_platform_channel velmora_identity
       velmora_platform_identity)
# The in-test service runs in this process, which the app's server check must accept.
velmora_sign_executables(app_core_link_test)
