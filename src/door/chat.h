#pragma once
// The sysop's split-screen chat with the caller on rows 19 to 24.

namespace door {

void DoorChat();
// Makes F2 run DoorChat.
void InstallDoorChat();

}  // namespace door
