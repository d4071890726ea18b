-- kavrin: has pro tools window open
tell application "System Events"
	tell process "Pro Tools"
		repeat with proToolsWindow in windows
			if title of proToolsWindow contains "Edit: \"x\" \\ y" then
				log "True"
				exit repeat
			end if
			log "False"
		end repeat
	end tell
end tell
