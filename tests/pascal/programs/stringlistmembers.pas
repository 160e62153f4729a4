program StringListMembers;
uses SysUtils, Classes;

function ByLength(List: TStringList; Index1, Index2: Integer): Integer;
begin
  Result := Length(List[Index1]) - Length(List[Index2]);
  if Result = 0 then
    Result := CompareStr(List[Index1], List[Index2]);
end;

procedure Show(const Title: string; L: TStrings);
var
  I: Integer;
begin
  Write(Title, ' (', L.Count, '):');
  for I := 0 to L.Count - 1 do
    Write(' [', L[I], ']');
  WriteLn;
end;

var
  L, M: TStringList;
  I: Integer;
  Obj: TObject;
begin
  L := TStringList.Create;
  M := TStringList.Create;
  try
    // delimited text
    L.Delimiter := ';';
    L.StrictDelimiter := True;
    L.DelimitedText := 'a b;c;;"d;e"';
    Show('strict', L);
    WriteLn(L.DelimitedText);
    L.StrictDelimiter := False;
    L.DelimitedText := 'a b;c';
    Show('loose', L);
    L.QuoteChar := '''';
    L.Clear;
    L.Add('x y');
    L.Add('z');
    WriteLn(L.DelimitedText);
    L.Delimiter := ',';
    L.QuoteChar := '"';
    WriteLn(L.DelimitedText, ' ', L.CommaText);

    // names and values
    L.Clear;
    L.Add('host=example.org');
    L.Add('port=8080');
    L.Add('empty=');
    WriteLn(L.ValueFromIndex[0], ' ', L.ValueFromIndex[1], ' [', L.ValueFromIndex[2], ']');
    WriteLn(L.Values['PORT'], ' ', L.IndexOfName('empty'));
    L.NameValueSeparator := ':';
    L.Clear;
    L.Add('a:1');
    L.Add('b:2=3');
    WriteLn(L.Names[1], ' ', L.Values['b'], ' ', L.ValueFromIndex[1]);
    L.Values['c'] := '4';
    Show('colon', L);
    L.NameValueSeparator := '=';

    // moving items
    L.Clear;
    L.CommaText := 'one,two,three,four';
    L.Exchange(0, 3);
    Show('exchange', L);
    L.Move(0, 2);
    Show('move', L);
    L.BeginUpdate;
    L.Add('five');
    L.EndUpdate;
    L.Capacity := 100;
    WriteLn('capacity at least count: ', L.Capacity >= L.Count);

    // duplicates on a sorted list
    M.Sorted := True;
    M.Duplicates := dupAccept;
    M.Add('kiwi');
    M.Add('apple');
    M.Add('kiwi');
    Show('accept', M);
    M.Clear;
    M.Duplicates := dupIgnore;
    M.Add('kiwi');
    M.Add('apple');
    WriteLn('ignored at ', M.Add('kiwi'));
    Show('ignore', M);
    M.Duplicates := dupError;
    try
      M.Add('apple');
    except
      on E: EStringListError do
        WriteLn(E.ClassName, ': ', E.Message);
    end;
    if M.Find('kiwi', I) then
      WriteLn('found kiwi at ', I);
    if not M.Find('banana', I) then
      WriteLn('banana would go at ', I);

    // case sensitivity
    M.Clear;
    M.Sorted := False;
    M.Add('Apple');
    WriteLn(M.IndexOf('apple'));
    M.CaseSensitive := True;
    WriteLn(M.IndexOf('apple'), ' ', M.IndexOf('Apple'));
    M.CaseSensitive := False;

    // copying
    M.Clear;
    M.Add('first');
    L.Assign(M);
    Show('assign', L);
    L.AddStrings(M);
    L.Add('second');
    Show('addstrings', L);

    // objects
    Obj := TObject.Create;
    L.AddObject('with object', Obj);
    WriteLn(L.Objects[L.Count - 1] = Obj, ' ', L.Objects[0] = nil);
    L.Objects[0] := Obj;
    WriteLn(L.Objects[0] = Obj);
    Obj.Free;

    // line break
    M.Clear;
    M.Add('a');
    M.Add('b');
    M.LineBreak := '|';
    WriteLn(M.Text);

    // custom sort
    L.Clear;
    L.CommaText := 'pear,fig,banana,kiwi,apple';
    L.CustomSort(ByLength);
    Show('by length', L);
  finally
    L.Free;
    M.Free;
  end;
end.
