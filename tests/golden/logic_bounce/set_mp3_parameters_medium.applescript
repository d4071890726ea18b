-- kavrin:setMp3Parameters
on popupWhoseValueContains(area, wanted)
    tell application "System Events"
        repeat with candidate in (pop up buttons of area)
            set current to (value of candidate) as text
            repeat with piece in wanted
                if current contains (piece as text) then return contents of candidate
            end repeat
        end repeat
    end tell
    return missing value
end popupWhoseValueContains

on popupWhoseValueIs(area, wanted)
    tell application "System Events"
        repeat with candidate in (pop up buttons of area)
            if wanted contains ((value of candidate) as text) then return contents of candidate
        end repeat
    end tell
    return missing value
end popupWhoseValueIs

on chooseItemContaining(popup, itemText)
    tell application "System Events"
        click popup
        click (first menu item of menu 1 of popup whose name contains itemText)
    end tell
end chooseItemContaining

on chooseItemNumber(popup, itemNumber)
    tell application "System Events"
        click popup
        click menu item itemNumber of menu 1 of popup
    end tell
end chooseItemNumber

on setCheckbox(box, wanted)
    tell application "System Events"
        if (value of box) is not wanted then
            click box
            return true
        end if
    end tell
    return false
end setCheckbox

tell application "System Events"
    tell process "Logic Pro"
        set bounceWindow to first window whose name contains "Bounce"
        set destinations to table 1 of scroll area 1 of bounceWindow
        my setCheckbox(checkbox 1 of UI element 1 of row 2 of destinations, 1)
        try
            my setCheckbox(checkbox 1 of UI element 1 of row 1 of destinations, 0)
        end try
        delay 0.4
        set settingsGroup to group 1 of bounceWindow
        repeat with wanted in {"Use Variable Bit", "Use best encoding", "Filter frequencies below 10 Hz"}
            try
                my setCheckbox(first checkbox of settingsGroup whose title contains (wanted as text), 1)
            end try
            delay 0.4
        end repeat
        set ratePopups to every pop up button of settingsGroup whose value contains "kbit/s"
        set monoPopup to last item of ratePopups
        click monoPopup
        click (first menu item of menu 1 of monoPopup whose name begins with "96 ")
        delay 0.4
        set stereoPopup to first item of ratePopups
        click stereoPopup
        click (first menu item of menu 1 of stereoPopup whose name begins with "192 ")
        delay 0.4
        set qualityPopup to last pop up button of settingsGroup whose (value contains "high" or value contains "medium" or value contains "low")
        my chooseItemContaining(qualityPopup, "Highest")
        delay 0.4
        set stereoModePopup to last pop up button of settingsGroup whose (value is "Joint Stereo" or value is "Normal")
        my chooseItemContaining(stereoModePopup, "Joint Stereo")
        delay 0.4
    end tell
end tell
