-- kavrin: frontmost app
tell application "System Events"
	log (name of first application process whose frontmost is true)
end tell
