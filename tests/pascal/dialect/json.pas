program JsonReader;
{ The JSON reader: walking a store answer by index, name and path, values of every kind,
  defaults for what is missing, and errors with their offsets. }
var
  Doc: TJsonDocument;
  Root, Genres, N: TJsonNode;
  I: Integer;
  Err, Deep: string;
const
  Answer = '{"440": {"success": true, "data": {"name": "Team Fortress 2", "steam_appid": 440, ' +
           '"is_free": true, "price": 9.99, "big": 76561197960287930, "developers": ["Valve"], ' +
           '"genres": [{"id": "1", "description": "Action"}, {"id": "37", "description": "Free to Play"}], ' +
           '"release_date": {"coming_soon": false, "date": "10 Oct, 2007"}, "metacritic": null, ' +
           '"text": "caf\u00e9 \ud83c\udfae \"quoted\"\nline"}}}';
  Broken: array[0..11] of string = (
    '', '{', '{"a" 1}', '{"a": 1,}', '[1, 2', '[01]', '"tab	in string"', '{"a": tru}',
    '"\x"', '[1] 2', '{"a": "\ud800"} x', '-');
begin
  Doc := TJsonDocument.Create;
  try
    Doc.Parse(Answer);
    Root := Doc.Root.Child('440');
    WriteLn(Root.GetBoolean('success', False));
    WriteLn(Root.GetString('data.name', '?'));
    WriteLn(Root.GetInteger('data.steam_appid', 0));
    WriteLn(Root.GetInteger('data.big', 0));
    WriteLn(Root.GetFloat('data.price', 0):0:2);
    WriteLn(Root.GetString('data.genres[1].description', '?'));
    WriteLn(Root.GetString('data.genres[5].description', 'no such genre'));
    WriteLn(Root.GetString('data.metacritic.score', 'no score'));
    WriteLn(Root.GetString('data.developers[0]', '?'));
    WriteLn(Root.GetString('data.text', '?'));
    WriteLn(Root.Has('data.release_date.date'), ' ', Root.Has('data.nothing'));
    Genres := Root.Find('data.genres');
    WriteLn(Genres.Kind = jkArray, ' ', Genres.Count);
    for I := 0 to Genres.Count - 1 do
      WriteLn(Genres.Item(I).Child('id').AsInteger, ': ', Genres.Item(I).GetString('description', ''));
    N := Root.Find('data');
    for I := 0 to 3 do
      Write(N.Name(I), ' ');
    WriteLn;
    WriteLn(Root.Find('data.release_date').Text);
    WriteLn(Root.Find('data.missing') = nil);
    WriteLn(Root.Find('data.metacritic').IsNull, ' ', Root.Find('data.metacritic').Kind = jkNull);
    WriteLn(JsonQuote('say "hi"' + #13#10 + #9 + 'done\'));

    for I := Low(Broken) to High(Broken) do
      if Doc.TryParse(Broken[I], Err) then
        WriteLn(I, ': parsed')
      else
        WriteLn(I, ': ', Err);

    Deep := StringOfChar('[', 600) + StringOfChar(']', 600);
    try
      Doc.Parse(Deep);
    except
      on E: EJsonError do WriteLn('EJsonError: ', E.Message);
    end;
    Deep := StringOfChar('[', 500) + StringOfChar(']', 500);
    Doc.Parse(Deep);
    WriteLn(Doc.Root.Count, ' ', Length(Doc.Root.Text));
    try
      Doc.Root.Item(3);
    except
      on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
    end;
  finally
    Doc.Free;
  end;
end.
