-- kavrin: route selection
tell application "Pro Tools" to activate
tell application "System Events"
	tell process "Pro Tools"
		set routeName to "Bus \"x\"\\2"
		set searchTitle to "Search Outputs, " & routeName & ", You are currently on a text field. To enter this field, type."
		set searchWindow to missing value
		repeat 50 times
			if exists window searchTitle then
				set searchWindow to window searchTitle
				exit repeat
			end if
			delay 0.2
		end repeat
		if searchWindow is missing value then error "No output search for: " & routeName
		set routeElement to first UI element of searchWindow whose title contains (routeName & " (")
		set {clickX, clickY} to position of routeElement
		if not frontmost then error "@@@NOTFRONT@@@"
		do shell script "curl -s -H 'Content-Type: application/json' --data-binary " & quoted form of ("{\"x\":" & (clickX as integer) & ",\"y\":" & (clickY as integer) & "}") & " " & quoted form of "http://127.0.0.1:64183/click_at"
		if not frontmost then error "@@@NOTFRONT@@@"
		key code 36
		log "Successfully selected route: " & routeName
	end tell
end tell
