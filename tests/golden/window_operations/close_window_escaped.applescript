-- kavrin: close pro tools window
tell application "System Events"
	tell process "Pro Tools"
		repeat with proToolsWindow in windows
			if title of proToolsWindow contains "Edit: \"x\" \\ y" then
				click (first button of proToolsWindow whose role description is "close button")
				exit repeat
			end if
		end repeat
	end tell
end tell
